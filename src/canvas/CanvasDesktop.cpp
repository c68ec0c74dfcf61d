// The canvas desktop's start, with every refusal, and its stop, which puts every
// window back.
#include "canvas/CanvasDesktop.h"

#include "base/Globals.h"
#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "canvas/CanvasPrefs.h"
#include "canvas/CanvasSurface.h"
#include "panel/AppShell.h"
#include "platform/Screens.h"
#include "plugins/Plugins.h"
#include "tiling/TilingRescue.h"
#include "tiling/TilingSession.h"
#include "tiling/TilingWindow.h"

#include <QUrl>

#include <chrono>
#include <future>

namespace {
const QString workerLabel = QStringLiteral("local.delvane.live-canvas");
const QString journalName = QStringLiteral("canvas-frames.json");
const QString accessibilityPane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// Control-Option-Escape.
constexpr quint32 escapeKeyCode = 53;
constexpr quint32 escapeModifiers = hotkey::controlKey | hotkey::optionKey;

QString journalPath()
{
    return runtimeFolder() + QLatin1Char('/') + journalName;
}

// The screen the canvas takes: the one under the pointer, else the main screen;
// its place in the system's list of screens.
std::optional<int> canvasScreen()
{
    const QList<ScreenInfo> list = screens().screens();
    std::optional<ScreenInfo> screen = Screens::containing(list, screens().mouseLocation());
    if (!screen)
        screen = screens().mainScreen();
    if (!screen)
        return std::nullopt;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == screen->name && list[i].frame == screen->frame)
            return i;
    return std::nullopt;
}
} // namespace

CanvasDesktop::CanvasDesktop()
    : epoch(QUuid::createUuid())
    , worker_(std::make_unique<SerialQueue>(workerLabel))
    , journal_(std::make_unique<TilingRescue>(journalPath()))
{
}

// Destroying the desktop undoes nothing: its owners stop it first.
CanvasDesktop::~CanvasDesktop()
{
    surface.reset();
    observers.clear();
    watchers.clear();
}

SerialQueue& CanvasDesktop::worker()
{
    return *worker_;
}

qint64 CanvasDesktop::gridStep()
{
    const std::optional<qint64> stored = CanvasPrefs::canvasGridSize.stored();
    if (stored && CanvasGrid::choices().contains(*stored))
        return *stored;
    return CanvasGrid::defaultStep;
}

void CanvasDesktop::start(std::optional<RunningApp> testPeer, bool arranging)
{
    if (running)
        return;
    if (!plugins().enabled(QStringLiteral("canvas")))
        return;
    const bool preview = launchOptions().preview;
    if (preview && !testPeer)
        return;
    if (tiling_ && (tiling_->live() || tiling_->busy())) {
        message = QStringLiteral("Beende zuerst die automatische Anordnung über /wm.");
        announce();
        return;
    }
    if (!accessibility().trusted()) {
        message = QStringLiteral("Delvane in den Bedienungshilfen erlauben und erneut starten.");
        announce();
        if (!preview)
            workspace().openUrl(QUrl(accessibilityPane));
        return;
    }
    const std::optional<int> index = canvasScreen();
    const QList<TilingDisplay> displays = TilingDisplay::list();
    if (!index || *index >= displays.size())
        return;

    const TilingDisplay& display = displays[*index];
    peer = std::move(testPeer);
    arrangeOnScan = arranging;
    nativeUpdates = 0;
    projectionCount = 0;
    viewport = display.area;
    bounds = display.bounds;
    QList<QRectF> all;
    otherScreens.clear();
    for (const TilingDisplay& each : displays) {
        all.append(each.bounds);
        if (each.bounds != bounds)
            otherScreens.append(each.bounds);
    }
    edge = CanvasEdge(bounds, all);
    showsGrid = preview ? false : CanvasPrefs::canvasShowGrid.value();
    grid.origin = viewport.topLeft();
    grid.step = gridStep();

    running = true;
    epoch = QUuid::createUuid();
    plane.reset();
    // What a run that ended without restoring left moved goes back before the
    // first scan takes the frames for original.
    recovered_ = false;
    recover();

    if (overview_)
        overview_->close();
    if (!preview) {
        appShell().hide();
        registerEscape();
    }
    listen();
    surface = std::make_unique<CanvasSurface>(this, screens().screens().value(*index), preview);
    message = QString();
    announce();
    scan();
}

void CanvasDesktop::updateSurface()
{
    if (surface)
        surface->update(plane, int(visible.size()), int(drivers.size()));
}

void CanvasDesktop::registerEscape()
{
    HotKeyRef ref = 0;
    // A combination that another program holds is not reported.
    if (hotKeys().registerHotKey(escapeKeyCode, escapeModifiers, HotKeyID { hotkey::signature("DVCV"), 1 }, &ref)
        == hotkey::noErr)
        escape = ref;
}

void CanvasDesktop::recover()
{
    if (recovered_ || (running && !drivers.isEmpty()))
        return;
    recovered_ = true;
    const std::optional<QList<TilingRescue::Entry>> entries = journal_->leftover();
    if (!entries)
        return;
    const QString path = journal_->path();
    worker().async([entries = *entries, path] {
        TilingRescue::restore(entries);
        TilingRescue(path).clear();
    });
}

void CanvasDesktop::keepJournal()
{
    QList<TilingRescue::Entry> entries;
    QList<qint64> ids = drivers.keys();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const CanvasWindowDriver& driver = *drivers.value(id);
        // What the worker may be changing right now is read as the main thread
        // last knew it: a window being parked counts as parked.
        entries.append(TilingRescue::Entry {
            id, driver.node->app.pid, driver.node->element.ref, driver.node->original, sleeping.contains(id) });
    }
    journal_->keep(entries);
}

void CanvasDesktop::stop(bool wait)
{
    if (!running) {
        if (wait)
            restoreOnWorker({}, true);
        return;
    }
    running = false;
    epoch = QUuid::createUuid();
    // A button of the surface may be what stops the canvas: it goes once its
    // event is handled.
    if (surface) {
        surface->close();
        surface.release()->deleteLater();
    }
    for (const QMetaObject::Connection& connection : observers)
        QObject::disconnect(connection);
    observers.clear();
    watchers.clear();
    if (escape) {
        hotKeys().unregisterHotKey(escape);
        escape = 0;
    }
    scanJob.cancel();
    flushJob.cancel();
    changeJob.cancel();
    scanJob = flushJob = changeJob = TimerHandle();
    const QList<std::shared_ptr<CanvasWindowDriver>> all = drivers.values();
    settleEdge.cancel();
    settleEdge = TimerHandle();
    lastMotion = 0;
    nextFrame = 0;
    pendingFocus.reset();
    beforeArrangement.reset();
    arrangeOnScan = false;
    elementIDs.clear();
    drivers.clear();
    sleeping.clear();
    sampling.clear();
    limits.clear();
    outlines.clear();
    locked.clear();
    transitions.clear();
    visible.clear();
    changed.clear();
    writing = false;
    dirty = false;
    plane.reset();
    peer.reset();
    restoreOnWorker(all, wait);
    message = QString();
    announce();
}

// The windows go back on the worker, behind a batch that has already begun. No
// job there waits for the main thread, so waiting cannot deadlock; a worker that
// does not come back in time (a window system that stopped answering) is let go
// rather than waited for: the program must still end.
void CanvasDesktop::restoreOnWorker(const QList<std::shared_ptr<CanvasWindowDriver>>& all, bool wait)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const QString path = journal_->path();
    const bool clearJournal = !all.isEmpty();
    worker().async([all, path, clearJournal, done] {
        byApplication(
            all, [](const std::shared_ptr<CanvasWindowDriver>& driver) { return driver->node->app.pid; },
            [](const std::shared_ptr<CanvasWindowDriver>& driver) { driver->restore(); });
        if (clearJournal)
            TilingRescue(path).clear();
        done->set_value();
    });
    if (clearJournal)
        journal_ = std::make_unique<TilingRescue>(path);
    if (!wait)
        return;
    const auto bound = std::chrono::milliseconds(qint64(stopBound * 1000));
    if (finished.wait_for(bound) == std::future_status::ready)
        return;
    // The stuck thread may still touch its queue: the queue stays allocated.
    [[maybe_unused]] SerialQueue* abandoned = worker_.release();
    worker_ = std::make_unique<SerialQueue>(workerLabel);
}
