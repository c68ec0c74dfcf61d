#include "tiling/TilingSession.h"

#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/Accessibility.h"
#include "platform/EventTaps.h"
#include "platform/LookPass.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingRescue.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <future>

namespace {
const QString workerLabel = QStringLiteral("local.delvane.tiling");
const QString accessibilityPane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// The index of the screen under the pointer, 0 when it is on none.
int screenUnderPointer()
{
    const QList<ScreenInfo> list = screens().screens();
    const QPointF mouse = screens().mouseLocation();
    for (int i = 0; i < list.size(); ++i) {
        const QRectF& f = list[i].frame;
        if (mouse.x() >= f.left() && mouse.x() < f.left() + f.width() && mouse.y() >= f.top()
            && mouse.y() < f.top() + f.height())
            return i;
    }
    return 0;
}

// The display whose bounds hold the point (right and bottom edges excluded).
std::optional<int> displayAt(const QList<TilingDisplay>& displays, const QPointF& point)
{
    for (int i = 0; i < displays.size(); ++i) {
        const QRectF& b = displays[i].bounds;
        if (point.x() >= b.left() && point.x() < b.left() + b.width() && point.y() >= b.top()
            && point.y() < b.top() + b.height())
            return i;
    }
    return std::nullopt;
}

// The display a window belongs to: the one under its midpoint, else the one
// that shows the most of it. A window that hangs past a display's edge (a
// new one opened low on the screen) is still that display's; one that shows
// on no display is nobody's.
std::optional<int> displayFor(const QList<TilingDisplay>& displays, const QRectF& frame)
{
    if (const std::optional<int> under = displayAt(displays, frame.center()))
        return under;
    std::optional<int> best;
    double most = 0;
    for (int i = 0; i < displays.size(); ++i) {
        const QRectF shared = displays[i].bounds.intersected(frame);
        const double shown = shared.width() * shared.height();
        if (shown > most) {
            most = shown;
            best = i;
        }
    }
    return best;
}
} // namespace

QMap<QString, int> TilingSession::routes()
{
    const QJsonValue raw = TilingPrefs::tilingRoutes.value();
    QMap<QString, int> routes;
    if (!raw.isObject())
        return routes;
    const QJsonObject object = raw.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const double value = it.value().toDouble(NAN);
        if (!it.value().isDouble() || value != std::floor(value) || std::fabs(value) > 1e9)
            return {};
        routes.insert(it.key(), int(value));
    }
    return routes;
}

TilingSession::TilingSession()
    : epoch(QUuid::createUuid())
    , focusTicket(QUuid::createUuid())
    , worker_(std::make_unique<SerialQueue>(workerLabel))
    , rescue_(std::make_unique<TilingRescue>())
{
}

// Destroying the session undoes nothing: its owners stop it first.
TilingSession::~TilingSession()
{
    observers.clear();
    axObservers.clear();
    gesture.reset();
    if (pending)
        pending->store(true);
}

SerialQueue& TilingSession::worker()
{
    return *worker_;
}

bool TilingSession::pluginActive() const
{
    return plugins().enabled(QStringLiteral("tiling"));
}

void TilingSession::hidePanel()
{
    if (appShell().panelVisible())
        appShell().hide();
}

void TilingSession::start()
{
    if (!pluginActive())
        return;
    if (busy() || live())
        return;
    if (canvasRunning_ && canvasRunning_()) {
        message = QStringLiteral("Beende zuerst den Canvas-Desktop über /canvas.");
        announce();
        return;
    }
    Accessibility& ax = accessibility();
    if (!ax.trusted()) {
        message = QStringLiteral("Bedienungshilfen für Delvane einschalten und erneut starten.");
        if (!ax.requestTrust())
            workspace().openUrl(QUrl(accessibilityPane));
        announce();
        return;
    }
    recovered_ = false;
    recover();
    displays = TilingDisplay::list();
    if (displays.isEmpty())
        return;
    layouts = QList<TilingDesktop>(displays.size());
    const int pointer = screenUnderPointer();
    screen = pointer < displays.size() ? pointer : 0;
    message = QString();
    epoch = QUuid::createUuid();
    busy = true;
    scan(true);
}

void TilingSession::recover()
{
    if (recovered_ || busy() || live())
        return;
    recovered_ = true;
    const std::optional<QList<TilingRescue::Entry>> entries = rescue_->leftover();
    if (!entries)
        return;
    // Queued before any scan: the frames that later scans take for original are
    // the ones given back here.
    const TilingRescue& file = *rescue_;
    const QString path = file.path();
    worker().async([entries = *entries, path] {
        TilingRescue::restore(entries);
        TilingRescue(path).clear();
    });
}

void TilingSession::stop(bool wait)
{
    if (!busy() && !live())
        return;
    epoch = QUuid::createUuid();
    focusTicket = QUuid::createUuid();
    busy = false;
    live = false;
    afterEvent.cancel();
    scheduledScan.cancel();
    if (pending)
        pending->store(true);
    pending.reset();
    for (const QMetaObject::Connection& connection : observers)
        QObject::disconnect(connection);
    observers.clear();
    ipc.close();
    const QList<std::shared_ptr<TilingWindow>> all = windows.values();
    windows.clear();
    layouts.clear();
    scratch.clear();
    shown.clear();
    free.clear();
    previous.reset();
    screenFocus_.reset();
    awaitFocusUntil_ = -std::numeric_limits<double>::infinity();
    focusedWhenShownAt_.clear();
    passInFlight_ = false;
    followAfterPass_ = false;
    message = QString();
    // The windows go back first, before this thread says anything to the window
    // system: when that stops answering, taking down the bars and the key grabs
    // would hang here for good, and the restoring would never begin. A window
    // system that did not answer the restoring in time is left alone; the program
    // ends, the server drops our windows and grabs with the connection, and the
    // journal that stays behind lets the next start finish the restoring.
    if (restoreOnWorker(all, wait)) {
        axObservers.clear();
        registerKeys();
        gestures();
        surface.clear();
    }
    announce();
}

// The windows go back on the worker, behind a pass that has already begun. No work
// item there waits for the main thread, so waiting for them cannot deadlock; a
// worker that does not come back in time (a window system that stopped
// answering) is let go rather than waited for: the program must still end.
bool TilingSession::restoreOnWorker(const QList<std::shared_ptr<TilingWindow>>& all, bool wait)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const QString path = rescue_->path();
    worker().async([all, path, done] {
        for (const auto& window : all)
            window->apply(window->original, true);
        TilingRescue(path).clear();
        done->set_value();
    });
    rescue_ = std::make_unique<TilingRescue>(path);
    if (!wait)
        return true;
    const auto bound = std::chrono::milliseconds(qint64(stopBound * 1000));
    if (finished.wait_for(bound) == std::future_status::ready)
        return true;
    // The stuck thread may still touch its queue: the queue stays allocated.
    [[maybe_unused]] SerialQueue* abandoned = worker_.release();
    worker_ = std::make_unique<SerialQueue>(workerLabel);
    return false;
}

void TilingSession::key(quint32 id)
{
    auto binding = bindings.find(id);
    if (binding == bindings.end())
        return;
    const QString command = binding->second.second;
    if (!live() || !pluginActive())
        return;
    if (keyboardLocked_ && keyboardLocked_())
        return;
    if (model && appShell().panelVisible() && model->pageParam == QStringLiteral("overview")
        && command.startsWith(QStringLiteral("focus "))) {
        const int n = int(model->rows().size());
        if (n == 0)
            return;
        const int step = TilingCommand::direction(command);
        model->selected = (n + model->selected() + step) % n;
        return;
    }
    perform(command);
}

TilingDesktop TilingSession::desk() const
{
    if (screen >= 0 && screen < layouts.size())
        return layouts[screen];
    return TilingDesktop();
}

void TilingSession::setDesk(const TilingDesktop& desktop)
{
    if (screen >= 0 && screen < layouts.size())
        layouts[screen] = desktop;
}

std::optional<int> TilingSession::displayHolding(qint64 id) const
{
    for (int i = 0; i < layouts.size(); ++i)
        if (layouts[i].ids().contains(id))
            return i;
    return std::nullopt;
}

void TilingSession::select(qint64 id)
{
    const std::optional<int> display = displayHolding(id);
    if (!display)
        return;
    const std::optional<qint64> old = desk().strip().focus;
    if (!old || *old != id)
        previous = old;
    screen = *display;
    TilingDesktop desktop = desk();
    desktop.activate(id);
    setDesk(desktop);
}

double TilingSession::gap() const
{
    return TilingDesktop::gapFrom(TilingPrefs::tilingGap.stored());
}

QRectF TilingSession::layoutArea(int index) const
{
    return TilingDesktop::layoutArea(displays[index].area, gap(), !TilingPrefs::tilingBarOff.value());
}

void TilingSession::scan(bool initial)
{
    if (!live() && !initial)
        return;
    const LookPass pass;
    const QUuid started = epoch;
    QList<qint64> order;
    QSet<qint32> owners;
    for (const auto& [pid, info] : WindowInfo::list()) {
        if (info.id)
            order.append(qint64(*info.id));
        owners.insert(pid);
    }
    QList<RunningApp> apps;
    for (const RunningApp& app : workspace().running())
        if (owners.contains(app.pid))
            apps.append(app);
    QSet<qint64> known;
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        known.insert(it.key());
    const QStringList excludedList = TilingPrefs::tilingExcluded.value();
    const QSet<QString> excluding(excludedList.begin(), excludedList.end());
    const QMap<QString, int> routes = TilingSession::routes();

    QPointer<TilingSession> self(this);
    worker().async([self, started, initial, order, apps, excluding, known, routes] {
        QList<std::shared_ptr<TilingWindow>> collected = TilingWindow::collect(apps, excluding, known, std::nullopt);
        onMain([self, started, initial, order, collected = std::move(collected), routes] {
            if (self)
                self->scanned(started, initial, order, collected, routes);
        });
    });
}

void TilingSession::scanned(const QUuid& started, bool initial, const QList<qint64>& order,
    const QList<std::shared_ptr<TilingWindow>>& collected, const QMap<QString, int>& routes)
{
    if (epoch != started)
        return;
    const LookPass pass;
    QHash<qint64, std::shared_ptr<TilingWindow>> byNumber;
    for (const auto& window : collected)
        byNumber.insert(window->id, window);
    bool added = false;
    for (qint64 number : order) {
        if (windows.contains(number))
            continue;
        const auto found = byNumber.constFind(number);
        if (found == byNumber.cend() || workspace().hasTerminated((*found)->app.pid))
            continue;
        const std::shared_ptr<TilingWindow>& window = *found;
        const std::optional<int> display = displayFor(displays, window->original);
        if (!display)
            continue;
        windows.insert(number, window);
        TilingDesktop& desktop = layouts[*display];
        const int route = routes.value(window->app.bundleId, 0);
        const int space = route >= 1 && route <= TilingDesktop::workspaceCount ? route - 1 : desktop.index;
        if (space >= 0 && space < desktop.spaces.size())
            desktop.spaces[space].add(number);
        watch(*window);
        added = true;
    }
    if (added)
        remember();
    if (!initial) {
        if (!collected.isEmpty() && !order.isEmpty() && byNumber.contains(order.first()))
            select(order.first());
        if (added)
            apply(false, false);
        return;
    }
    finishStart(order);
}

void TilingSession::finishStart(const QList<qint64>& order)
{
    busy = false;
    if (windows.isEmpty()) {
        message = QStringLiteral("Keine veränderbaren Standardfenster gefunden.");
        announce();
        return;
    }
    for (TilingDesktop& desktop : layouts) {
        const QList<qint64> held = desktop.ids();
        for (qint64 number : order) {
            if (held.contains(number)) {
                desktop.activate(number);
                break;
            }
        }
    }
    if (desk().ids().isEmpty()) {
        screen = 0;
        for (int i = 0; i < layouts.size(); ++i) {
            if (!layouts[i].ids().isEmpty()) {
                screen = i;
                break;
            }
        }
    }
    live = true;
    listen();
    registerKeys();
    gestures();
    configureIPC();
    appShell().hide();
    apply(true, false);
}

void TilingSession::scanSoon()
{
    scheduledScan.cancel();
    scheduledScan = appClock().after(0.35, this, [this] { scan(false); });
}

void TilingSession::takeOutOfLayouts(qint64 id)
{
    for (TilingDesktop& desktop : layouts) {
        if (desktop.fullscreen == id)
            desktop.fullscreen.reset();
        desktop.remove(id);
    }
}

void TilingSession::takeOutOfScratchpads(qint64 id)
{
    for (auto it = scratch.begin(); it != scratch.end(); ++it)
        it->removeAll(id);
}

void TilingSession::remove(qint64 id)
{
    windows.remove(id);
    takeOutOfLayouts(id);
    free.remove(id);
    takeOutOfScratchpads(id);
    remember();
}

void TilingSession::detach(qint64 id)
{
    const auto found = windows.constFind(id);
    if (found == windows.cend())
        return;
    const std::shared_ptr<TilingWindow> window = *found;
    takeOutOfLayouts(id);
    takeOutOfScratchpads(id);
    free.insert(id);
    QPointer<TilingSession> self(this);
    worker().async([self, window] {
        window->apply(window->original, true);
        onMain([self, window] {
            if (self && self->live())
                window->info.select(window->app, false, [] {});
        });
    });
    apply(false, false);
}

void TilingSession::remember()
{
    // No move waits for this one: the worker writes it before the next pass's moves.
    rescue_->keepLater(windows.values(), worker());
}
