#pragma once

#include "base/Clock.h"
#include "canvas/CanvasBoard.h"
#include "platform/Workspace.h"
#include "windows/WindowInfo.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class TilingSession;

// The borderless window of the card overview; it takes the keys although it has no
// frame, and says when it stops being the active window.
class CanvasWindow : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWindow(const QRectF& frame);

Q_SIGNALS:
    void resignedKey();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool wasActive_ = false;
};

// The card overview of windows: a window of its own over the current screen's
// usable area that shows every window of the other applications as a card on a
// zoomable board (CanvasBoard). Choosing a card brings its window forward and
// closes the overview; it also closes when its window stops being the active one.
// Card places and the camera are remembered in memory from one opening to the
// next. It owns the thumbnail capture, which takes the visible cards nearest the
// middle one after the other, off the main thread.
//
// Main thread only; `generation`, renewed at every close, drops late results.
class CanvasController : public QObject {
    Q_OBJECT
public:
    // The window behind one card.
    struct Entry {
        RunningApp owner;
        WindowInfo info;
    };
    // The running thumbnail capture; cancelled directly.
    struct CaptureTask {
        bool cancelled = false;
        TimerHandle pause;
    };

    CanvasController();
    ~CanvasController() override;

    // Opens the overview (replacing an open one); with `reset` it forgets the
    // remembered card places and camera first. Nothing while "canvas" is off.
    void open(bool reset);
    // Closes it, remembering where the cards and the camera were; harmless when
    // nothing is open.
    void close();

    // The tiling session, through which a managed window is jumped to.
    void setTiling(TilingSession* tiling) { tiling_ = tiling; }

    QPointer<CanvasBoard> board;
    std::unique_ptr<CanvasWindow> panel;
    QMap<int, Entry> entries; // by card id
    QHash<QString, QPointF> positions; // card origins at the last close, by position key
    std::shared_ptr<CaptureTask> captures;
    QList<int> targets; // the cards whose thumbnails are wanted, in the order received
    QUuid generation = QUuid::createUuid();
    std::optional<std::pair<double, QPointF>> lastCamera; // scale and offset at the last close

    // Slots are this far apart on the plane.
    static constexpr double slotWidth = 368;
    static constexpr double slotHeight = 256;
    // The pause before a capture task takes its first picture, in seconds.
    static constexpr double capturePause = 0.13;
    // The size a window's thumbnail is captured at: its proportions kept, fitting
    // 720 × 408 pixels (small windows grow to it), each side even and at least 2.
    static QSize thumbnailSize(const QSizeF& window);
    // The position key of an entry: owner pid "-" window number; none without a number.
    static std::optional<QString> positionKey(const Entry& entry);

Q_SIGNALS:
    void changed();

private:
    void fill(const QList<Entry>& list, bool append, bool moved);
    void choose(int id);
    void schedule(const QList<int>& ids);
    void capture(std::shared_ptr<CaptureTask> task, QList<int> missing);
    void captureNext(
        std::shared_ptr<CaptureTask> task, QList<int> missing, QList<std::pair<qint32, WindowInfo>> shareable);
    void loadMinimised(QList<RunningApp> apps, int index, QUuid token, QList<Entry> sorted, QList<Entry> extra,
        std::pair<double, QPointF> camera);
    static bool previewsPossible();

    TilingSession* tiling_ = nullptr;
};
