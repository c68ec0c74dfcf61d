#pragma once

#include "base/Clock.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasPlane.h"
#include "canvas/CanvasWindowDriver.h"
#include "platform/Accessibility.h"
#include "platform/HotKeys.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class AXObserver;
class CanvasSurface;
class SerialQueue;
class TilingRescue;
class TilingSession;
class TilingWindow;

// One window the lock and park rows and menus offer.
struct ParkingChoice {
    qint64 id = 0;
    QString label;
    bool asleep = false; // parked

    bool operator==(const ParkingChoice&) const = default;
};

// The live canvas desktop: while it runs, the display under the pointer is a
// viewport onto an unbounded plane on which every suitable window of the other
// applications there is a box; moving the camera moves and resizes the real
// windows, windows that leave the view go to a corner of the display or show as
// outlines, and stopping puts every window back where it was.
//
// State lives on the main thread; every accessibility call runs on `worker`,
// whose jobs fan out over at most four lanes, one application per lane at a
// time. `epoch`, renewed at every start and stop, drops results that come back
// late. stateChanged() tells the panel that `running` or `message` changed (and
// that the page's rows may read differently).
class CanvasDesktop : public QObject {
    Q_OBJECT
public:
    CanvasDesktop();
    ~CanvasDesktop() override;

    bool running = false;
    QString message; // the last refusal; empty after every start and stop
    CanvasPlane plane;
    QRectF viewport; // the canvas display's usable area
    QSet<qint64> visible; // projected into the viewport
    QHash<qint64, QRectF> sleeping; // parked, with the box each had then
    QSet<qint64> transitions; // being parked or woken
    QRectF bounds; // the canvas display; a window belongs while its centre is inside
    CanvasEdge edge;
    bool showsGrid = false;
    double lastMotion = 0; // uptime of the last pan or zoom
    TimerHandle settleEdge; // the projection planned for when the camera rests
    qint64 nativeUpdates = 0; // window writes handed to the worker
    CanvasGrid grid;
    QSet<qint64> locked;
    QSet<qint64> sampling; // released windows whose new frame is being read
    QHash<qint64, QSizeF> limits; // the least size each window kept when asked to shrink
    QList<QRectF> otherScreens;
    QHash<qint64, QRectF> outlines; // shown only as an outline on the background
    std::map<std::pair<qint32, quint64>, qint64> elementIDs; // element (pid, ref) → window
    QHash<qint64, std::shared_ptr<CanvasWindowDriver>> drivers;
    QUuid epoch;
    bool writing = false; // a projection batch is on the worker
    bool dirty = false; // a projection is owed
    TimerHandle scanJob;
    double nextFrame = 0; // no projection starts before this uptime
    std::optional<qint64> pendingFocus;
    bool arrangeOnScan = false;
    std::optional<CanvasPlane> beforeArrangement;
    qint64 projectionCount = 0;
    TimerHandle flushJob;
    TimerHandle changeJob;
    QSet<qint64> changed; // noticed, not reconciled yet
    std::vector<QMetaObject::Connection> observers;
    std::map<qint32, std::unique_ptr<AXObserver>> watchers;
    HotKeyRef escape = 0;
    std::optional<RunningApp> peer; // the test peer: only its windows count
    std::unique_ptr<CanvasSurface> surface; // the toolbar and background while running

    // The queue of every accessibility call of the canvas.
    SerialQueue& worker();

    // --- lifecycle
    // Starts the canvas desktop when every gate passes; `arranging` lays the
    // windows out in rows after the first scan that finds any.
    void start(std::optional<RunningApp> testPeer, bool arranging);
    // Ends it and puts every window back; with `wait` the windows are back (or
    // about `stopBound` seconds have passed) when it returns.
    virtual void stop(bool wait);
    // The grid step "canvasGridSize" gives: 0, 16, 32, 64 or 128, else 32.
    static qint64 gridStep();

    // --- tracking
    void listen();
    void scan();
    void scanSoon();
    void reconcileSoon();
    void observe(const AXElement& element, const QString& name);
    // The user let go of a window they dragged or resized.
    void releasedWindow(qint64 id);
    void remove(qint64 id);
    // The window's application name ("App" when it has none); empty when the
    // window is not managed.
    QString label(qint64 id) const;

    // --- camera and projection
    void pan(double dx, double dy, std::optional<qint64> carry);
    void zoom(double factor, const QPointF& at);
    void reveal(qint64 id);
    void resizeOutline(qint64 id, const QSizeF& size);
    void focusAnchor(const QRectF& rect);
    void schedule();
    void flush();

    // --- parking and locks
    void park(qint64 id);
    void wake(qint64 id);
    void toggleLock(qint64 id);
    QList<ParkingChoice> lockChoices() const;
    QList<ParkingChoice> parkingChoices() const;
    void refreshParking();
    // Brings the surface's counters, buttons and background up to date.
    void updateSurface();

    // --- arrangement
    void arrange();
    void fit();
    void undoArrangement();
    // Snaps the projected, unlocked windows' boxes to the grid: both edges of each
    // axis to the nearest line, no side shorter than one step.
    void alignVisible();

    // Applies `apply` to every item, in parallel across applications: the items of
    // one process one after the other, up to four processes at once, each lane
    // taking whole applications. Returns when all are done.
    template <class Item, class Pid, class Apply>
    static void byApplication(const QList<Item>& items, Pid pid, Apply apply);
    static constexpr int lanes = 4;

    // Who else takes part: the tiling session (the two exclude each other), the
    // card overview (closed at start), and whether the panel shows the canvas
    // page (which is built again after parking, locking and arranging).
    void setTiling(TilingSession* tiling) { tiling_ = tiling; }
    void setOverview(CanvasController* overview) { overview_ = overview; }
    void setPageShown(std::function<bool()> shown) { pageShown_ = std::move(shown); }

    // Gives back the windows a run that ended without restoring them left moved (a
    // crash, a kill): once per process while stopped, and at every start before it
    // looks for windows.
    void recover();
    // Where the original frames are kept while the canvas runs.
    TilingRescue& journal() { return *journal_; }
    // How long stop(wait: true) waits for the worker at most, in seconds.
    double stopBound = 10;

    // Timings of the tracking and the projection, in seconds.
    static constexpr double scanDelay = 0.24;
    static constexpr double reconcileDelay = 0.075;
    static constexpr double releaseDelay = 0.024;
    static constexpr double frameInterval = 1.0 / 60;
    static constexpr double settleTime = 0.115;

Q_SIGNALS:
    void stateChanged();

private:
    void announce() { Q_EMIT stateChanged(); }
    void restoreOnWorker(const QList<std::shared_ptr<CanvasWindowDriver>>& all, bool wait);
    void keepJournal();
    void registerEscape();
    void scanned(const QUuid& started, const QList<std::shared_ptr<TilingWindow>>& collected);
    void watch(const CanvasWindowDriver& driver);
    void reconcile();
    void workspaceEvent(qint32 pid, bool terminated);
    void screensChanged();
    void finishBatch(const QUuid& started, const QList<qint64>& returned, std::optional<qint64> focus);
    void learnedLimit(const QUuid& started, qint64 id, const CanvasWindowDriver* driver, const QSizeF& size);
    bool pageShown() const { return pageShown_ && pageShown_(); }

    std::unique_ptr<SerialQueue> worker_;
    std::unique_ptr<TilingRescue> journal_;
    TilingSession* tiling_ = nullptr;
    CanvasController* overview_ = nullptr;
    std::function<bool()> pageShown_;
    QList<QRectF> displayBounds_; // as listen() found them
    bool recovered_ = false;
};

template <class Item, class Pid, class Apply>
void CanvasDesktop::byApplication(const QList<Item>& items, Pid pid, Apply apply)
{
    const bool oneApplication
        = std::all_of(items.cbegin(), items.cend(), [&](const Item& item) { return pid(item) == pid(items.first()); });
    if (items.size() < 2 || oneApplication) {
        for (const Item& item : items)
            apply(item);
        return;
    }
    std::vector<std::vector<const Item*>> groups;
    std::map<qint32, size_t> groupOf;
    for (const Item& item : items) {
        const auto [it, fresh] = groupOf.try_emplace(pid(item), groups.size());
        if (fresh)
            groups.emplace_back();
        groups[it->second].push_back(&item);
    }
    const size_t count = std::min<size_t>(groups.size(), lanes);
    const auto lane = [&](size_t k) {
        for (size_t g = k; g < groups.size(); g += count)
            for (const Item* item : groups[g])
                apply(*item);
    };
    std::vector<std::thread> others;
    others.reserve(count - 1);
    for (size_t k = 1; k < count; ++k)
        others.emplace_back(lane, k);
    lane(0);
    for (std::thread& thread : others)
        thread.join();
}
