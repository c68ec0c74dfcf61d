// What keeps the canvas's windows in step with the desktop while it runs: the
// scans that find windows joining it, the notifications of their applications,
// the workspace and the screens, the reconciliation of what they report, the
// adoption of a window the user dragged, and the windows that leave.
#include "canvas/CanvasDesktop.h"

#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "platform/EventTaps.h"
#include "platform/Screens.h"
#include "tiling/TilingWindow.h"
#include "windows/WindowInfo.h"

#include <QPointer>

namespace {
constexpr double observerTimeout = 0.12;
// A reconciliation waits this long beyond the next allowed projection.
constexpr double afterProjection = 0.04;

// Right and bottom edges excluded.
bool holds(const QRectF& rect, const QPointF& point)
{
    // Unlike QRectF::contains, which also accepts the far edges, this gives a point on the border
    // between two touching rectangles to just one of them. With left 0 and right 100, x = 0 is
    // inside and x = 100 is not. An empty rectangle holds no point.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// The order is that of TilingDisplay::list(), and screensChanged() compares whole lists, so a
// different order counts as a change just as a different rectangle does.
QList<QRectF> displayBounds()
{
    QList<QRectF> list;
    for (const TilingDisplay& display : TilingDisplay::list())
        list.append(display.bounds);
    return list;
}

const QStringList& windowNotifications()
{
    // These are subscribed on each window's own element. AX::windowCreated is not among them
    // because watch() registers it once on the application's element.
    static const QStringList names { AX::moved, AX::resized, AX::elementDestroyed, AX::windowMiniaturized,
        AX::windowDeminiaturized };
    return names;
}
} // namespace

void CanvasDesktop::listen()
{
    Workspace& ws = workspace();
    observers.push_back(connect(&ws, &Workspace::activated, this, [this](qint32 pid) { workspaceEvent(pid, false); }));
    observers.push_back(connect(&ws, &Workspace::unhidden, this, [this](qint32 pid) { workspaceEvent(pid, false); }));
    observers.push_back(connect(&ws, &Workspace::terminated, this, [this](qint32 pid) { workspaceEvent(pid, true); }));
    // Another desktop shows other windows: the canvas ends, and every window goes back.
    observers.push_back(connect(&ws, &Workspace::activeSpaceChanged, this, [this] {
        if (running)
            stop(false);
    }));
    displayBounds_ = displayBounds();
    observers.push_back(connect(&screens(), &Screens::screensChanged, this, [this] { screensChanged(); }));
}

// With a peer set, only that process counts. Activation and unhiding merely lead to a delayed
// scan, while termination drops the observer and every window of the process at once.
void CanvasDesktop::workspaceEvent(qint32 pid, bool terminated)
{
    if (!running || pid == workspace().ownPid() || (peer && peer->pid != pid))
        return;
    if (!terminated) {
        scanSoon();
        return;
    }
    watchers.erase(pid);
    // The ids are gathered first because remove() takes entries out of drivers, which would
    // invalidate the iterator of a loop still walking it.
    QList<qint64> gone;
    for (auto it = drivers.cbegin(); it != drivers.cend(); ++it)
        if ((*it)->node->app.pid == pid)
            gone.append(it.key());
    for (qint64 id : gone)
        remove(id);
}

void CanvasDesktop::screensChanged()
{
    // The signal alone does not end the canvas: the bounds must differ from those stored by
    // listen().
    if (running && displayBounds() != displayBounds_)
        stop(false);
}

// Works in two stages. The main thread filters the window list down to the applications that own
// an unknown window centred in the canvas bounds; the worker then collects the windows of just
// those applications and hands them to scanned() on the main thread.
void CanvasDesktop::scan()
{
    if (!running)
        return;
    // Identifies the run that asked for the scan. scanned() drops the result if the epoch has
    // changed by the time the worker is done.
    const QUuid started = epoch;
    const qint32 own = workspace().ownPid();
    QSet<qint64> known;
    for (auto it = drivers.cbegin(); it != drivers.cend(); ++it)
        known.insert(it.key());
    QList<qint32> owners;
    const std::optional<qint32> peerPid = peer ? std::optional<qint32>(peer->pid) : std::nullopt;
    for (const auto& [pid, info] : WindowInfo::list(peerPid)) {
        if (!info.id || pid == own || known.contains(qint64(*info.id)) || !holds(bounds, info.rect.center()))
            continue;
        // An application with several new windows is listed once, so it is collected once.
        if (!owners.contains(pid))
            owners.append(pid);
    }
    QList<RunningApp> apps;
    for (qint32 pid : owners)
        if (std::optional<RunningApp> app = workspace().application(pid))
            apps.append(*app);
    if (apps.isEmpty())
        return;
    QPointer<CanvasDesktop> self(this);
    worker().async([self, started, apps, known, peerPid] {
        QList<std::shared_ptr<TilingWindow>> collected = TilingWindow::collect(apps, {}, known, peerPid);
        onMain([self, started, collected = std::move(collected)] {
            if (self)
                self->scanned(started, collected);
        });
    });
}

// Repeats the checks of scan() because time has passed on the worker: another scan may have added
// the same window, its application may have ended, or the window may be centred outside the
// bounds.
void CanvasDesktop::scanned(const QUuid& started, const QList<std::shared_ptr<TilingWindow>>& collected)
{
    if (epoch != started)
        return;
    bool added = false;
    for (const std::shared_ptr<TilingWindow>& window : collected) {
        if (drivers.contains(window->id) || workspace().hasTerminated(window->app.pid)
            || !holds(bounds, window->original.center()))
            continue;
        // observe() gets only an element, so this index leads it back to the window id. remove()
        // must erase the same key.
        elementIDs[{ window->element.pid, window->element.ref }] = window->id;
        auto driver = std::make_shared<CanvasWindowDriver>(window, edge);
        drivers.insert(window->id, driver);
        // Where the current camera shows it where it stands: the next projection
        // leaves it there.
        const QRectF box = plane.toPlane(window->original);
        plane.move(window->id, box.topLeft(), box.size());
        visible.insert(window->id);
        watch(*driver);
        added = true;
    }
    // A one-time request that waits until there is at least one driver, and is cleared before
    // arrange() runs. It is honoured even when this scan added nothing.
    if (arrangeOnScan && !drivers.isEmpty()) {
        arrangeOnScan = false;
        arrange();
    }
    if (added)
        keepJournal();
    updateSurface();
}

// One observer serves all windows of a process. The first window creates it and subscribes to
// window creation; later ones only add their own notifications to it.
void CanvasDesktop::watch(const CanvasWindowDriver& driver)
{
    const qint32 pid = driver.node->app.pid;
    Accessibility& ax = accessibility();
    auto watcher = watchers.find(pid);
    if (watcher == watchers.end()) {
        QPointer<CanvasDesktop> self(this);
        std::unique_ptr<AXObserver> created = ax.observe(pid, [self](const AXElement& element, const QString& name) {
            if (self)
                self->observe(element, name);
        });
        // Without an observer the window is managed without notifications; the
        // next window of the application tries again.
        if (!created)
            return;
        const AXElement application = ax.application(pid);
        ax.setTimeout(application, observerTimeout);
        created->add(application, AX::windowCreated);
        watcher = watchers.emplace(pid, std::move(created)).first;
    }
    for (const QString& name : windowNotifications())
        watcher->second->add(driver.node->element, name);
}

void CanvasDesktop::observe(const AXElement& element, const QString& name)
{
    if (!running)
        return;
    if (name == AX::windowCreated) {
        scanSoon();
        return;
    }
    const auto found = elementIDs.find({ element.pid, element.ref });
    if (found == elementIDs.end())
        return;
    const qint64 id = found->second;
    if (name == AX::elementDestroyed) {
        remove(id);
        return;
    }
    // A window being sampled after a release has its frame read by releasedWindow(), so its
    // notifications need no reconciliation of their own.
    if (sampling.contains(id) || transitions.contains(id))
        return;
    // For a parked window only its deminiaturizing matters, as that is how the user brings it
    // back. Any other window must be visible to be heard.
    if (sleeping.contains(id) ? name != AX::windowDeminiaturized : !visible.contains(id))
        return;
    // A window already queued does not restart the timer, so a stream of move notifications from
    // one window cannot keep postponing the reconciliation.
    if (changed.contains(id))
        return;
    changed.insert(id);
    reconcileSoon();
}

// Each call replaces the waiting job, so a burst of events ends in one scan, scanDelay after the
// last of them.
void CanvasDesktop::scanSoon()
{
    scanJob.cancel();
    scanJob = appClock().after(scanDelay, this, [this] { scan(); });
}

void CanvasDesktop::reconcileSoon()
{
    changeJob.cancel();
    changeJob = appClock().after(reconcileDelay, this, [this] { reconcile(); });
}

void CanvasDesktop::reconcile()
{
    if (!running || changed.isEmpty())
        return;
    // Not while a projection is owed or on its way, nor while the user still
    // holds a window.
    if (dirty || writing || appClock().now() < nextFrame + afterProjection
        || (!launchOptions().preview && eventTaps().leftButtonDown())) {
        // The queued ids stay in changed for the next try. With nextFrame at 10.00, for example,
        // nothing is read before 10.04.
        reconcileSoon();
        return;
    }
    QList<std::pair<qint64, std::shared_ptr<CanvasWindowDriver>>> taken;
    // Remembers which windows were parked when the reading began. One parked while the worker was
    // busy is not in this set, so its older report does not wake it.
    QSet<qint64> asleep;
    for (qint64 id : std::as_const(changed)) {
        const auto driver = drivers.constFind(id);
        if (sampling.contains(id) || driver == drivers.cend())
            continue;
        taken.append({ id, *driver });
        if (sleeping.contains(id))
            asleep.insert(id);
    }
    // Emptied before the worker starts, so that a notification arriving during the reading queues
    // its window again instead of being lost.
    changed.clear();
    const QUuid started = epoch;
    QPointer<CanvasDesktop> self(this);
    worker().async([self, started, taken, asleep] {
        QList<std::pair<qint64, QRectF>> reported;
        for (const auto& [id, driver] : taken)
            if (std::optional<QRectF> frame = driver->changedFrame())
                reported.append({ id, *frame });
        onMain([self, started, reported, asleep] {
            if (!self || self->epoch != started)
                return;
            for (const auto& [id, frame] : reported) {
                if (!self->drivers.contains(id) || self->transitions.contains(id) || self->sampling.contains(id))
                    continue;
                // A parked window the user brought back returns to its box.
                if (self->sleeping.contains(id) && asleep.contains(id)) {
                    // Parking kept the box in sleeping; taking it out ends the parked state and
                    // supplies the place on the plane to return to.
                    const QRectF box = self->sleeping.take(id);
                    self->plane.move(id, box.topLeft(), box.size());
                    self->focusAnchor(box);
                    self->visible.insert(id);
                }
                // A window moved by other means than the user's drag goes back to its box.
                self->schedule();
            }
            if (!reported.isEmpty()) {
                self->refreshParking();
                self->keepJournal();
            }
        });
    });
}

void CanvasDesktop::releasedWindow(qint64 id)
{
    if (!running || !visible.contains(id) || !drivers.contains(id) || transitions.contains(id))
        return;
    if (sampling.contains(id))
        return;
    // Marked before the delay starts: until the frame has been read, observe() ignores the window,
    // reconcile() skips it and a second release does nothing.
    sampling.insert(id);
    const QUuid started = epoch;
    // The camera is copied at the release, and the frame is converted with this copy even if the
    // plane has been panned or zoomed in the meantime.
    const QPointF offset = plane.offset;
    const double scale = plane.scale;
    changed.remove(id);
    const std::shared_ptr<CanvasWindowDriver> driver = drivers.value(id);
    QPointer<CanvasDesktop> self(this);
    appClock().after(releaseDelay, this, [self, started, id, driver, offset, scale] {
        // Comparing the driver itself, not just the id, also catches a window that was removed and
        // added again under the same id during the wait.
        if (!self || self->epoch != started || self->drivers.value(id) != driver)
            return;
        self->worker().async([self, started, id, driver, offset, scale] {
            const std::optional<QRectF> frame = driver->changedFrame();
            onMain([self, started, id, driver, offset, scale, frame] {
                if (!self || self->epoch != started || self->drivers.value(id) != driver)
                    return;
                self->sampling.remove(id);
                const auto box = self->plane.boxes.constFind(id);
                if (!frame || box == self->plane.boxes.cend()) {
                    // There is no new frame to adopt, but a projection still owed is scheduled
                    // again now that the sampling is over.
                    if (self->dirty)
                        self->schedule();
                    return;
                }
                if (!self->locked.contains(id)) {
                    // Undoes the projection: with offset (100, 50) and scale 0.5, a frame at (300,
                    // 250) of 400 by 200 becomes a box at (400, 400) of 800 by 400.
                    const QRectF onPlane((frame->x() - offset.x()) / scale, (frame->y() - offset.y()) / scale,
                        frame->width() / scale, frame->height() / scale);
                    const QRectF snapped = self->grid.adjust(onPlane, *box, scale);
                    self->plane.move(id, snapped.topLeft(), snapped.size());
                    self->limits.remove(id);
                }
                // A locked window goes back to its box.
                self->schedule();
            });
        });
    });
}

void CanvasDesktop::remove(qint64 id)
{
    // Taken first because the key for elementIDs comes from the driver. For an id without a driver
    // the rest still clears leftover state, but the journal is not written.
    const std::shared_ptr<CanvasWindowDriver> driver = drivers.take(id);
    if (driver)
        elementIDs.erase({ driver->node->element.pid, driver->node->element.ref });
    limits.remove(id);
    outlines.remove(id);
    // True only if the window was being sampled. Its pending sample will now stop at the driver
    // check without scheduling, so an owed projection is scheduled here.
    if (sampling.remove(id) && dirty)
        schedule();
    locked.remove(id);
    transitions.remove(id);
    sleeping.remove(id);
    visible.remove(id);
    changed.remove(id);
    plane.remove(id);
    if (driver)
        keepJournal();
    updateSurface();
}

// An unknown id gives an empty string, while a known window whose application has no name gives
// "App".
QString CanvasDesktop::label(qint64 id) const
{
    const auto driver = drivers.constFind(id);
    if (driver == drivers.cend())
        return QString();
    const QString& name = (*driver)->node->app.name;
    return name.isEmpty() ? QStringLiteral("App") : name;
}
