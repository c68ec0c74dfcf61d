#pragma once

#include "canvas/CanvasPlane.h"

#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TilingWindow;

// Drives one real window of another application for the canvas desktop: reads
// its frame and state, writes position and size in the order that makes it land
// where it is meant to, minimises it and brings it back (waiting until that
// sticks), sends it to the parking corner, and remembers what it asked for and
// what the window did. The desktop decides which window goes where.
//
// Everything but creation runs on the desktop's worker queue, one lane per
// application at a time; the driver has no lock of its own.
class CanvasWindowDriver {
public:
    CanvasWindowDriver(std::shared_ptr<TilingWindow> node, const CanvasEdge& edge);

    const std::shared_ptr<TilingWindow> node;
    QRectF last; // the frame as last read back
    QRectF desired; // the frame last asked for
    bool parked = false; // the canvas minimised it
    bool outside = false; // the canvas sent it to the parking corner
    CanvasEdge edge;
    bool manual = false; // the user minimised it: left alone until it reappears
    bool touched = false; // the canvas has written to it
    bool verifyNext = true; // the next frame write writes the size too

    static const QStringList& stateKeys();
    static const QStringList& frameKeys();

    // How long a minimise or its undoing may take to stick, and how often it is
    // looked at meanwhile.
    static constexpr double settleLimit = 1.15;
    static constexpr double pollInterval = 0.045;

    std::optional<bool> minimized() const;
    QRectF currentFrame() const;
    // Sets the minimised state and waits until it sticks (un-minimising: until two
    // polls saw the same frame); false when the write failed, or when it could not
    // complete and the state was not seen in time.
    bool setMinimized(bool flag);
    void setFrame(const QRectF& frame, bool resize, bool returning);
    // Back to the original frame, un-minimised when the canvas parked it; nothing
    // is written to a window the canvas never touched that stands there still.
    void restore();
    bool parkExplicitly();
    // Shows the window at a screen frame, or sends it to the parking corner.
    void project(const std::optional<QRectF>& target);
    // project(), then the size the window kept when it would not shrink to the
    // target (0 on an axis that fits); none when it fits.
    std::optional<QSizeF> projectZoomed(const QRectF& target);
    // After project(target): the size the window kept when it would not shrink to
    // the target (0 on an axis that fits); none when it fits.
    std::optional<QSizeF> refusedShrink(const QRectF& target) const;
    // Inside a projection batch the frame a full write leaves is read back at the
    // batch's end, for all windows at once: a window system that carries writes out
    // in its own time then answers every read after one wait. With false, what is
    // owed is read back now.
    void deferReadBack(bool defer);
    bool owesReadBack() const { return owed_.has_value(); }
    bool hasReturned(const QRectF& target, bool zoomedOut) const;
    // The window's new frame when the user moved, resized or brought it back.
    std::optional<QRectF> changedFrame();

    // The time the minimise waits are measured in (monotonic seconds) and how the
    // wait between two polls is spent. Tests put a clock of their own here; empty
    // functions restore the system's.
    struct Timing {
        std::function<double()> now;
        std::function<void(double seconds)> sleep;
    };
    static void setTiming(Timing timing);

private:
    bool terminated() const;
    bool fullScreen() const;
    void readBack(const QRectF& written, bool fresh);

    bool deferring_ = false;
    std::optional<QRectF> owed_;
};
