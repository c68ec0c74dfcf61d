/*
 * Switches between this dock, the pinned bar and the system's dock, and runs this dock while it is
 * the chosen one. Choosing it, or resuming it from the stored mode, takes the lease first and then
 * starts it, which connects the observers and builds a strip for each shown display. Leaving it
 * stops the dock before the lease is restored. Strips are replaced as a whole when the displays or
 * the look change, so whatever hangs on a strip is closed beforehand.
 */
#include "dock/ShelfController.h"

#include "agents/QuarnQuestions.h"
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/LaunchOptions.h"
#include "dock/DockLease.h"
#include "dock/DockPointer.h"
#include "dock/DockPointerWatch.h"
#include "dock/DockPrefs.h"
#include "dock/DockToolTile.h"
#include "dock/DockTrash.h"
#include "dock/PinController.h"
#include "dock/internal/DockGallery.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

namespace {
// How many application icons the running dock keeps.
constexpr int iconLimit = 80;
} // namespace

ShelfController::ShelfController(Model* model)
    : questions(std::make_unique<QuarnQuestions>())
    , lease(std::make_unique<DockLease>())
    , model(model)
{
    // The watch and the previews take the controller itself, so they are made here and not in the
    // initialiser list.
    pointerWatch = std::make_unique<DockPointerWatch>(*this);
    previews = makeDockGallery(*this);
    trash = std::make_unique<DockTrash>();
}

ShelfController::~ShelfController()
{
    // Timers, the pointer watch and the observers go before the strips, so none of them calls into
    // a strip that is being torn down.
    queued.cancel();
    noticeTimeout.cancel();
    pointerWatch->stop();
    settling_.cancel();
    for (const QMetaObject::Connection& observer : std::as_const(observers))
        disconnect(observer);
    destroyStrips();
}

void ShelfController::start(const ShelfStyle& given)
{
    // A second start would connect every observer again and handle each event twice.
    if (active)
        return;
    style = given;
    // Must be set before the rebuild below, which does nothing while the dock is inactive.
    active = true;

    // Displays going dark end the notice at once; waking them counts the windows again.
    Screens& displays = screens();
    observers.append(connect(&displays, &Screens::screensDidSleep, this, [this] { endNotice(std::nullopt, true); }));
    // Clicks elsewhere and Escape collapse the temporary widget; the pointer
    // anywhere drives the hover and the auto-hide.
    pointerWatch->start();
    appIcons.setMaxCost(iconLimit);
    // Launches, quits, activations, hiding and space changes change the items.
    Workspace& ws = workspace();
    observers.append(connect(&ws, &Workspace::launched, this, [this] { schedule(); }));
    observers.append(connect(&ws, &Workspace::terminated, this, [this] { schedule(); }));
    observers.append(connect(&ws, &Workspace::activated, this, [this] { schedule(); }));
    observers.append(connect(&ws, &Workspace::unhidden, this, [this] { schedule(); }));
    observers.append(connect(&ws, &Workspace::hidden, this, [this] { schedule(); }));
    observers.append(connect(&ws, &Workspace::activeSpaceChanged, this, [this] {
        closePreview();
        schedule();
    }));
    observers.append(connect(&displays, &Screens::screensDidWake, this, [this] { schedule(); }));
    // Strips are bound to a display, so a changed set of displays needs new strips, not just new
    // items.
    observers.append(connect(&displays, &Screens::screensChanged, this, [this] { rebuild(); }));

    refresh(false);
    rebuild();
    // The Trash is counted and watched from now on, unless the dock's look is
    // all that is wanted.
    trash->owner = this;
    if (!launchOptions().dockUi) {
        trash->refresh();
        trash->observe();
    }
    // Sessions that were already waiting for an answer show their question.
    if (model)
        questions->update(*model, model->chats(), {}, {}, *this);
    Q_EMIT changed();
}

void ShelfController::stop()
{
    endSearch();
    // Cleared before the rest of the teardown, so a rebuild or badge update requested along the
    // way returns at once.
    active = false;
    questions->reset();
    questionLayoutPending = false;
    closeStack();
    trash->stop();
    pointerWatch->stop();
    noticeTimeout.cancel();
    noticeTimeout = {};
    liveNotice.reset();
    noticeCard = nullptr;
    temporaryWidget.reset();
    DockPointer::clear(appShell().panelWindow());
    closePreview();
    queued.cancel();
    queued = {};
    for (const QMetaObject::Connection& observer : std::as_const(observers))
        disconnect(observer);
    // Emptied so that the next start collects only its own connections.
    observers.clear();
    destroyStrips();
    items.clear();
    appIcons.clear();
    Q_EMIT changed();
}

// The running dock takes precedence over a pinned bar; with neither, the system's dock is in
// charge.
QString ShelfController::mode() const
{
    if (active)
        return QStringLiteral("Delvane");
    if (model && model->pinned())
        return QStringLiteral("Revozo");
    return QStringLiteral("Apple");
}

void ShelfController::select(const QString& requested)
{
    PinController* bar = appShell().pin();
    // A request is dropped while an earlier switch settles, while the bar is in transition, or
    // when the mode is already the requested one. The old warning is cleared only after this, so a
    // dropped request leaves it standing.
    if (switching || (bar && bar->transition) || requested == mode())
        return;
    warning.clear();

    if (requested == QLatin1String("Delvane")) {
        const std::optional<ShelfStyle> installed = ShelfStyle::installed();
        if (!installed || !DockSlot::bottom())
            return fail(QStringLiteral("Dock-Plugin aktivieren und das Apple-Dock unten positionieren."));
        const bool wasPinned = model && model->pinned();
        // Remembered so that syncPlugin can go back to the bar and resume can note that it was in
        // use.
        DockPrefs::shelfWasPinned.set(wasPinned);
        if (wasPinned) {
            try {
                // The bar gives up the slot before the lease is taken; if that fails, nothing else
                // has changed yet and the message is all that is needed.
                DockSlot::change(false, false);
            } catch (const Failure& failure) {
                return fail(failure.message());
            }
            if (bar)
                bar->stop();
        }
        try {
            lease->acquire();
        } catch (const Failure& failure) {
            // Undoes the step above: the slot and the bar are put back. Should that fail too, its
            // message replaces the first, as it describes the state the user is left with.
            QString message = failure.message();
            if (wasPinned) {
                // The bar goes back where it was.
                try {
                    DockSlot::change(true, true);
                    if (bar)
                        bar->start(true);
                } catch (const Failure& again) {
                    message = again.message();
                }
            }
            return fail(message);
        }
        // Stored only once the lease is held, so a failed switch does not make the next resume try
        // this dock.
        DockPrefs::shelfMode.set(true);
        DockPrefs::dockResume.remove();
        start(*installed);
    } else {
        const bool revozo = requested == QLatin1String("Revozo");
        if (active) {
            // The dock comes down and the stored mode is cleared before the lease is restored;
            // only then may the bar claim the slot.
            stop();
            DockPrefs::shelfMode.set(false);
            lease->restore(false);
            if (revozo) {
                try {
                    DockSlot::change(true, true);
                } catch (const Failure& failure) {
                    lease->restart();
                    return fail(failure.message());
                }
                if (bar)
                    bar->start(true);
            } else {
                lease->restart();
            }
        } else {
            try {
                DockSlot::change(revozo, true);
            } catch (const Failure& failure) {
                return fail(failure.message());
            }
            if (bar) {
                if (revozo)
                    bar->start(true);
                else
                    bar->stop();
            }
        }
    }
    // Reached only by a switch that worked. The failures return earlier without settling, so the
    // user can try again at once.
    settle();
    Q_EMIT changed();
}

void ShelfController::settle()
{
    switching = true;
    // A new switch cancels the earlier timer, which would otherwise end the new waiting time too
    // soon.
    settling_.cancel();
    settling_ = appClock().after(settleSeconds, this, [this] { switching = false; });
}

void ShelfController::fail(const QString& message)
{
    warning = message;
    Q_EMIT changed();
}

// Answers true only if the dock is running afterwards. A missing style, a dock that is not at the
// bottom or a refused lease all fall through to the clean-up below.
bool ShelfController::resume()
{
    if (DockPrefs::shelfMode.value()) {
        if (const std::optional<ShelfStyle> installed = ShelfStyle::installed(); installed && DockSlot::bottom()) {
            try {
                // A lease record left from a crash stays valid: the values saved
                // then are the user's.
                lease->acquire();
                start(*installed);
                return true;
            } catch (const Failure& failure) {
                warning = failure.message();
            }
        }
    }
    // Also runs when the stored mode is off.
    lease->restore(true);
    if (DockPrefs::shelfMode.value()) {
        // Turns the stored mode off so the next resume does not repeat the attempt. If the bar was
        // pinned before, a separate flag records that; choosing this dock successfully removes it.
        DockPrefs::shelfMode.set(false);
        if (DockPrefs::shelfWasPinned.value())
            DockPrefs::dockResume.set(true);
    }
    return false;
}

void ShelfController::syncPlugin()
{
    if (active && !plugins().enabled(QStringLiteral("dock"))) {
        // The request is not to wait for an earlier switch to settle.
        switching = false;
        select(DockPrefs::shelfWasPinned.value() ? QStringLiteral("Revozo") : QStringLiteral("Apple"));
    }
    Q_EMIT changed();
}

DockLook ShelfController::look() const
{
    // A stored value that matches no known look counts as segmented.
    return DockLooks::fromRawValue(DockPrefs::shelfLook.value()).value_or(DockLook::segmented);
}

void ShelfController::setLook(DockLook next)
{
    if (DockLooks::rawValue(next) == DockLooks::rawValue(look()))
        return;
    // Stored before the signal and the rebuild, because look() reads the setting each time.
    DockPrefs::shelfLook.set(DockLooks::rawValue(next));
    Q_EMIT changed();
    rebuild();
}

void ShelfController::rebuild()
{
    if (!active)
        return;
    // The stack, the search and the preview end while the strips still exist.
    closeStack();
    endSearch();
    closePreview();
    destroyStrips();
    QList<ScreenInfo> shown = screens().screens();
    // With three displays and the setting off, only the first gets a strip. The size check also
    // keeps first() away from an empty list, which simply yields no strips.
    if (!DockPrefs::shelfAll.value() && shown.size() > 1)
        shown = { shown.first() };
    for (const ScreenInfo& screen : std::as_const(shown))
        strips.append(new ShelfStrip(this, screen));
}

void ShelfController::closePreview()
{
    if (!preview)
        return;
    // Cleared before the window closes, so a nested call from there stops at the check above.
    preview.reset();
    if (previews)
        previews->close();
    // Question layout work may have been held back while the preview was open; it is completed
    // now.
    finishQuestionLayout();
}

void ShelfController::openPreview(const ShelfItem& item, const QRectF& anchor, ShelfStrip* strip, bool automatic)
{
    // Closing first keeps it to one preview at a time.
    closePreview();
    if (!previews)
        return;
    preview = DockPreview { item, strip, anchor, automatic };
    previews->open(item, anchor, automatic);
}

void ShelfController::destroyStrips()
{
    // The member list is emptied first, so code reached from destroy() does not find strips that
    // are half gone. Deletion is deferred because one of a strip's own handlers may still be
    // running.
    const QList<ShelfStrip*> old = std::exchange(strips, {});
    for (ShelfStrip* strip : old) {
        strip->destroy();
        strip->deleteLater();
    }
}

void ShelfController::updateToolBadges()
{
    if (!active)
        return;
    for (ShelfStrip* strip : std::as_const(strips))
        if (strip)
            for (const QPointer<DockToolTile>& tile : std::as_const(strip->toolTiles))
                if (tile)
                    tile->updateBadge();
}

void ShelfController::setSavedWidgets(const QStringList& keys)
{
    // Keeps the first keys up to the limit and drops the rest; a shorter list is stored whole.
    DockPrefs::dockExpanded.set(keys.mid(0, savedWidgetLimit));
}
