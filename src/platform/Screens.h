#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// One display as the program sees it. Frames are global coordinates in points with
// Qt's top-left origin (y grows downwards).
struct ScreenInfo {
    QString name;
    QRectF frame;
    // The part not covered by panels and docks of the desktop.
    QRectF visibleFrame;
};

// The displays and the mouse pointer.
class Screens : public QObject {
    Q_OBJECT
public:
    ~Screens() override = default;
    // Every screen in the system's order; the first one is the primary screen (the
    // one with the menu bar). Empty when no display is connected.
    virtual QList<ScreenInfo> screens() const = 0;
    // The pointer's global location.
    virtual QPointF mouseLocation() const = 0;
    // The screen the user works on: the primary screen, none without a display.
    virtual std::optional<ScreenInfo> mainScreen() const;
    // The screen under the pointer, else the main screen.
    std::optional<ScreenInfo> underPointer() const;

    // The first screen whose frame holds `point` (right and bottom edges excluded,
    // so a point on the seam of two screens belongs to the one it starts).
    static std::optional<ScreenInfo> containing(const QList<ScreenInfo>& list, const QPointF& point);
    // Converts between a rectangle with the bottom-left origin of the primary screen
    // (y upwards) and Qt's top-left global coordinates. The conversion is its own inverse.
    QRectF flipped(const QRectF& rect) const;

Q_SIGNALS:
    // The arrangement of the displays or their usable areas changed (a display
    // came or went, moved, was resized, or a panel took part of one).
    void screensChanged();
    // The displays went dark (the screen saver took over, or the system is about to
    // suspend), and came back. Each is sent once per change, on the main thread.
    void screensDidSleep();
    void screensDidWake();
    // The system is about to suspend (sent before screensDidSleep, which follows it).
    void systemWillSleep();
};

Screens& screens();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimScreens.h.
void installScreens(std::unique_ptr<Screens> backend);
