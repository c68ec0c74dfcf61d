/*
 * Keeps a panel lying over the placeholder run in the system Dock and decides when it shows,
 * moves, hides or is given up. start() sets up watchers and a timer; notices and clicks are
 * gathered by schedule(), timer ticks pass through tick(), and both lead to update(), which
 * examines the Dock's list from time to time and then measures and places the bar. While
 * transition is set, update() and toggle() do nothing. start() and stop() do not touch the
 * placeholder, so callers change it through DockSlot first.
 */
#include "dock/PinController.h"

#include "base/Failure.h"
#include "base/Queues.h"
#include "dock/DockBar.h"
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/PointerTaps.h"
#include "platform/Screens.h"
#include "platform/SystemDock.h"
#include "platform/Workspace.h"

#include <QVariant>

#include <algorithm>

namespace {

// Any clock reading minus this is infinite and exceeds every interval, so a time set to it counts
// as overdue.
constexpr double distantPast = -std::numeric_limits<double>::infinity();
const QString changedNotice = QStringLiteral("Dock wurde geändert · Pin gelöst");

// Null when there is no panel window or when it is not a Panel.
Panel* launcher()
{
    return qobject_cast<Panel*>(appShell().panelWindow());
}

bool launcherVisible()
{
    QWidget* panel = appShell().panelWindow();
    return panel && panel->isVisible();
}

} // namespace

PinController::PinController(Model* model)
    : model(model)
{
}

PinController::~PinController()
{
    unwatch();
}

// Pinned alone is not enough: while the Dock is hidden the pin remains, but geometry is empty.
bool PinController::active() const
{
    return model && model->pinned() && geometry && bar && bar->isVisible();
}

// A missing value, or one that is not a boolean, counts as a Dock that stays visible.
bool PinController::readAutoHide()
{
    const QVariant value = systemDock().value(QStringLiteral("autohide"));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void PinController::resume()
{
    // Without a panel model there is no bar to bring back, and the mark stays for one.
    if (!model)
        return;
    if (DockPrefs::dockPinned.value()) {
        // The placeholder survived (a crash while pinned): the bar comes back at once.
        start(false);
    } else if (DockPrefs::dockResume.value()) {
        // The placeholder goes in first. If that throws, start() is not reached and the bar stays
        // unpinned, with the message as the notice.
        try {
            DockSlot::change(true, true);
            start(true);
        } catch (const Failure& failure) {
            model->notice = failure.message();
        }
    }
    // The mark is used up even when pinning failed, so the attempt is not repeated at each launch.
    DockPrefs::dockResume.remove();
}

void PinController::cleanup()
{
    // Watchers and the settling timer end first, so no update() can follow and find the
    // placeholder gone.
    unwatch();
    settle_.cancel();
    if (model && model->pinned()) {
        // Set before the removal, so the pin is remembered even if the change throws.
        DockPrefs::dockResume.set(true);
        try {
            DockSlot::change(false, true);
        } catch (const Failure&) {
            // The next launch finds the placeholder and takes it as its own.
        }
    }
}

void PinController::makeBar()
{
    if (bar)
        return;
    // ownBar_ owns the panel; bar is the guarded pointer the rest reads. The size is only a
    // beginning, as update() fixes it to the measured frame before the bar shows.
    ownBar_ = std::make_unique<Panel>(QRect(0, 0, 300, 52), false);
    Panel* panel = ownBar_.get();
    panel->setObjectName(QStringLiteral("DockBar"));
    panel->setWindowTitle(QStringLiteral("Delvane-Leiste"));
    // Just above the Dock's own windows.
    panel->setLevel(systemDock().windowLevel() + 1);
    panel->setMovableByWindowBackground(false);
    if (model)
        panel->setContentView(new DockBar(*model, this));
    bar = panel;
}

void PinController::start(bool wait)
{
    if (!model)
        return;
    // Must come before the watchers and update(), which do nothing for an unpinned model.
    model->pinned = true;
    makeBar();
    transition = wait;
    meter.renewed = distantPast;
    meter.last.reset();
    // start() can run while already watching. Without this, connections would pile up in events_
    // and one notice would arrive several times.
    unwatch();
    watch();
    setInterval();
    // Only the newest start ends the settling.
    settle_.cancel();
    if (wait) {
        // Until this fires, transition holds off ticks and clicks, so a half-restarted Dock is not
        // mistaken for a changed one. Clearing lastCheck makes the first update examine the list
        // at once.
        settle_ = appClock().after(settleSeconds, this, [this] {
            transition = false;
            lastCheck = distantPast;
            meter.renewed = distantPast;
            meter.last.reset();
            update();
        });
    } else {
        update();
    }
    Q_EMIT changed();
}

void PinController::stop()
{
    // A settling start still ends its settling time: the Dock is restarting.
    unwatch();
    if (bar)
        bar->orderOut();
    // With no geometry left, the next start's update() treats the bar as hidden and brings it to
    // the front again.
    geometry.reset();
    if (model) {
        model->pinned = false;
        model->dockInput = false;
    }
    if (launcherVisible())
        appShell().show();
    Q_EMIT changed();
}

void PinController::toggle()
{
    if (ShelfController* shelf = appShell().shelf(); shelf && shelf->active) {
        if (model)
            model->go(QStringLiteral("dock"));
        return;
    }
    if (transition || !model)
        return;
    const bool pinned = model->pinned();
    try {
        // The Dock's list changes before the controller's own state, so a failure leaves the pin
        // as it was.
        DockSlot::change(!pinned, true);
    } catch (const Failure& failure) {
        model->notice = failure.message();
        return;
    }
    if (pinned) {
        stop();
        // stop() leaves transition alone, so the cool-down begins here. An earlier timer is
        // cancelled, or it would end this one too soon.
        transition = true;
        coolDown_.cancel();
        coolDown_ = appClock().after(coolDownSeconds, this, [this] { transition = false; });
    } else {
        appShell().hide();
        start(true);
    }
}

void PinController::watch()
{
    Workspace& ws = workspace();
    const auto later = [this] { schedule(); };
    events_ << connect(&ws, &Workspace::launched, this, later);
    events_ << connect(&ws, &Workspace::terminated, this, later);
    events_ << connect(&ws, &Workspace::activated, this, later);
    events_ << connect(&ws, &Workspace::activeSpaceChanged, this, later);
    events_ << connect(&screens(), &Screens::screensDidWake, this, later);
    events_ << connect(&screens(), &Screens::screensChanged, this, later);
    // A click anywhere may have changed the Dock (a tile dragged in or out).
    QPointer<PinController> self(this);
    // The controller is touched only inside onMain, where the guarded pointer is tested: a click
    // still queued when the controller is destroyed does nothing.
    mouse_ = pointerTaps().monitor([self](const PointerEvent& event) {
        if (event.type != PointerEvent::Type::leftUp)
            return;
        onMain([self] {
            if (self)
                self->schedule();
        });
    });
}

// Leaves settle_ and coolDown_ running, since they are what clears transition again. Calling it
// twice is harmless.
void PinController::unwatch()
{
    pending_.cancel();
    pending_ = {};
    timer_.cancel();
    timer_ = {};
    for (const QMetaObject::Connection& connection : std::as_const(events_))
        disconnect(connection);
    events_.clear();
    mouse_.reset();
}

void PinController::schedule()
{
    if (pending_.active() || !model || !model->pinned())
        return;
    pending_ = appClock().after(debounceSeconds, this, [this] {
        pending_ = {};
        update();
    });
}

void PinController::setInterval()
{
    timer_.cancel();
    // Read before the timer is made, because interval() depends on it.
    autoHide = readAutoHide();
    timer_ = appClock().every(
        interval(), this, [this] { tick(); }, autoHide ? 0.04 : 1.5);
}

void PinController::tick()
{
    if (model && model->screenAsleep)
        return;
    // With the bar hidden and the list examined under 8 seconds ago, a tick counts only near the
    // bottom edge. For a screen ending at 1000, a pointer at 900 is 100 away and goes on; one at
    // 800 is 200 away and returns. After 8 seconds update() runs regardless, so list changes are
    // still noticed.
    if (autoHide && !geometry && appClock().now() - lastCheck < 8) {
        // The hidden Dock slides in at the bottom edge: only a pointer near it matters.
        const QPointF pointer = screens().mouseLocation();
        const std::optional<ScreenInfo> under = Screens::containing(screens().screens(), pointer);
        if (!under || under->frame.bottom() - pointer.y() >= 155)
            return;
    }
    update();
}

void PinController::update()
{
    if (transition || !model || !model->pinned() || !bar)
        return;

    const double now = appClock().now();
    if (now - lastCheck > checkSeconds) {
        // Set before the read, so a list that cannot be read is also tried again only after the
        // interval.
        lastCheck = now;
        QVariantList tiles;
        try {
            tiles = DockSlot::list();
        } catch (const Failure&) {
            return;
        }
        if (readAutoHide() != autoHide)
            setInterval();
        const std::optional<TileRange> run = DockSlot::slot(tiles);
        // The run must exist and be last: with 12 tiles an end of 12 passes, but a tile dropped
        // behind it makes 13 and the pin is released.
        if (!run || run->end != tiles.size() || !DockSlot::bottom()) {
            try {
                DockSlot::change(false, true);
            } catch (const Failure&) {
                // Only the program's own run is removed; nothing else to do.
            }
            stop();
            model->notice = changedNotice;
            return;
        }
    }

    const std::optional<DockGeometry> g = meter.visible();
    if (!g) {
        if (geometry) {
            // Read before the bar is ordered out, since a hidden window is not active. If the bar
            // had the keyboard, an open launcher takes it over.
            const bool wasKey = bar->isActiveWindow();
            geometry.reset();
            bar->orderOut();
            model->dockInput = false;
            if (launcherVisible() && wasKey) {
                if (Panel* panel = launcher())
                    panel->makeKeyAndOrderFront();
                appShell().focus();
            }
            Q_EMIT changed();
        }
        return;
    }

    const bool hadGeometry = geometry.has_value();
    const bool unchanged = hadGeometry && geometry->frame() == g->frame();
    // Stored even when the frame is the same, as other measured values may differ; only the moving
    // below is skipped.
    geometry = g;
    if (!unchanged) {
        const QRectF frame = g->frame();
        model->barWidth = frame.width();
        const QRect placed = screens().flipped(frame).toRect();
        bar->setFixedSize(placed.size());
        bar->setGeometry(placed);
        bar->update();
        if (QWidget* panel = appShell().panelWindow(); panel && panel->isVisible()) {
            // The launcher stands above the bar, inside its screen.
            const QRectF s = g->screen;
            const double width = panel->width();
            double x = frame.center().x() - width / 2;
            // On a screen from 0 to 1440, a 600 wide launcher centred at 1300 would start at 1000
            // and is pulled back to 834. The left limit comes last and wins when the launcher does
            // not fit. In these coordinates y grows upwards, so s.top() is the screen's lower
            // edge.
            x = std::min(x, s.right() - width - 6);
            x = std::max(x, s.left() + 6);
            const double y = s.top() + g->height + 6;
            const QRectF above = screens().flipped(QRectF(QPointF(x, y), QSizeF(panel->size())));
            panel->move(above.topLeft().toPoint());
        }
    }
    if (!hadGeometry || !bar->isVisible()) {
        bar->orderFrontRegardless();
        // Set before focus() is asked for, so the launcher's focus request already sees the bar
        // taking input.
        model->dockInput = true;
        Panel* panel = launcher();
        if (panel && panel->isKey() && model->normal())
            appShell().focus();
    }
    Q_EMIT changed();
}

void PinController::open()
{
    if (!model)
        return;
    const QString input = QStringLiteral("Eingabe");
    // Taken before any reset. An input page with a draft is shown untouched, one with an empty
    // draft is reset first, and another page is reset only when the model is not in its normal
    // state.
    const bool onInput = model->route() == input;
    if (!model->normal() && !onInput)
        model->reset(QString(), true, std::nullopt);
    if (onInput && !model->draft().isEmpty()) {
        appShell().show();
        return;
    }
    if (!onInput) {
        appShell().show();
        return;
    }
    model->reset(QString(), true, std::nullopt);
    appShell().show();
}
