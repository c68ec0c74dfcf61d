// What a click on an application tile does, and the tile's "Neues Fenster" and
// "Neue Instanz".
#include "base/Execute.h"
#include "base/Queues.h"
#include "dock/DockLaunch.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "windows/WindowInfo.h"

#include <QPointer>

namespace {

const QString scriptRunner = QStringLiteral("/usr/bin/osascript");

// The name a message about the item's application carries.
QString displayName(const ShelfItem& item)
{
    // The running instance's own name wins; an empty one counts as none, and then the workspace is
    // asked by the item's path.
    if (const std::optional<RunningApp> running = item.running(); running && !running->name.isEmpty())
        return running->name;
    return workspace().applicationName(item.path());
}

} // namespace

// The cases are tried in order and the first three that apply end the click at once; only the last
// two, one window or none, run on to the shared closing of the preview.
void ShelfController::click(const ShelfItem& item, const QRectF& rect, ShelfStrip* strip)
{
    // 1.
    closeStack();
    Workspace& ws = workspace();
    // 2. Not running: started (or asked to reopen); the preview stays as it is.
    const std::optional<RunningApp> running = item.running();
    // The item's record can outlast its process, so the pid is checked too; an ended one counts as
    // not running.
    if (!running || ws.hasTerminated(running->pid)) {
        ws.openFile(item.path());
        return;
    }
    // 3. Several instances or windows: their gallery.
    if (item.instances.size() > 1 || item.count > 1) {
        // The old preview goes first. If the controller is not `active`, or a stack is still set,
        // the click does no more than close it.
        closePreview();
        if (active && !stack) {
            if (strip) {
                strip->leaving.cancel();
                strip->leaving = {};
            }
            openPreview(item, rect, strip, false);
        }
        return;
    }
    // 4.1 The frontmost application's window goes down into the dock.
    const qint32 pid = running->pid;
    const std::optional<RunningApp> now = ws.application(pid);
    // Without the accessibility permission, or with `shelfNoMinimize` set, a click on the
    // frontmost application falls through: with one window it is activated again, with none it is
    // asked to open one.
    if (now && now->active && accessibility().trusted() && !DockPrefs::shelfNoMinimize.value()) {
        // The callback may come after the controller is gone, hence the guarded pointer.
        QPointer<ShelfController> self(this);
        WindowInfo::minimizeFocused(pid, [self] {
            if (self)
                self->schedule();
        });
        closePreview();
        return;
    }
    // Larger counts have returned above, so the other branch means no window.
    if (item.count == 1) {
        // 4.2 Its one window comes to the front.
        WindowInfo::renewFocusRequest();
        if (now && now->hidden)
            ws.unhide(pid);
        // Under macOS's cooperative activation the active application gives its turn away before
        // another takes it; if this one is not active, it has nothing to yield.
        if (ws.selfActive()) {
            ws.yieldActivation(pid);
            ws.activate(pid);
        } else {
            ws.activate(pid);
        }
    } else {
        // 4.3 Without a window it is asked to open one.
        ws.openFile(item.path());
    }
    // 4.4
    closePreview();
}

void ShelfController::openAgain(const ShelfItem& item, bool separate)
{
    // 1., 2.
    closePreview();
    Workspace& ws = workspace();
    QList<RunningApp> alive;
    for (const RunningApp& app : item.instances)
        if (!ws.hasTerminated(app.pid))
            alive.append(app);
    // One instance stands for the item: the active one, else the first alive. With pids 10 and 11
    // alive and 11 active it is 11. It is set whenever `alive` is not empty, which the code after
    // step 3 relies on.
    std::optional<RunningApp> running;
    for (const RunningApp& app : std::as_const(alive))
        if (app.active) {
            running = app;
            break;
        }
    if (!running && !alive.isEmpty())
        running = alive.first();
    const QString name = displayName(item);
    QPointer<ShelfController> self(this);

    // 6. Launch, normally or as a further instance.
    const auto launch = [&](bool instance) {
        // The pids from before the launch tell a new instance from an old one handed back: with 10
        // known, a further instance answering 10 is a failure and 11 a success. An ordinary launch
        // accepts either.
        QList<qint32> known;
        for (const RunningApp& app : std::as_const(alive))
            known.append(app.pid);
        DockLaunch::launch(
            item.url, instance, [self, instance, known, name](std::optional<RunningApp> app, const QString& error) {
                const bool ok = error.isEmpty() && app && !(instance && known.contains(app->pid));
                if (!ok)
                    appShell().toast(name,
                        instance ? QStringLiteral("Keine zweite Instanz möglich. Versuche „Neues Fenster“.")
                                 : QStringLiteral("Programm konnte nicht geöffnet werden."));
                if (self)
                    self->openedWindow();
            });
    };
    // 3.
    if (alive.isEmpty()) {
        // With nothing alive there is nothing to duplicate, so `separate` makes no difference.
        launch(false);
        return;
    }
    // 4.
    if (separate) {
        if (DockLaunch::canDuplicate(
                item.url, running->bundleId.isEmpty() ? std::nullopt : std::optional<QString>(running->bundleId)))
            launch(true);
        return;
    }
    // 5. A new window of the running one, asked for off the main thread.
    const std::optional<QString> identifier
        = running->bundleId.isEmpty() ? std::nullopt : std::optional<QString>(running->bundleId);
    ws.activate(running->pid);
    // Copied out, since the background work must not reach into `item`, which is only a reference.
    const qint32 pid = running->pid;
    const qsizetype instances = alive.size();
    background([self, pid, identifier, instances, name] {
        Workspace& space = workspace();
        // 1. Gone meanwhile: nothing at all.
        if (space.hasTerminated(pid))
            return;
        // 2.
        QString message;
        switch (DockLaunch::newWindow(pid)) {
        case DockLaunch::Result::opened:
            break;
        case DockLaunch::Result::failed:
            message = QStringLiteral("Fensterbefehl konnte nicht ausgeführt werden.");
            break;
        case DockLaunch::Result::notFound: {
            const std::optional<QString> script = DockLaunch::script(identifier);
            // The script knows only the bundle identifier and could not tell two instances apart,
            // so it runs for a single one. The pid is checked again because the window command
            // took time.
            if (script && instances == 1 && !space.hasTerminated(pid)) {
                try {
                    execute(scriptRunner, { QStringLiteral("-e"), *script });
                } catch (...) {
                    message = QStringLiteral("Fenster nicht geöffnet. Prüfe die Automation in macOS.");
                }
            } else if (accessibility().trusted()) {
                message = QStringLiteral("Kein passender Fensterbefehl. Versuche „Neue Instanz“.");
            } else {
                message = QStringLiteral("Für neue Fenster Bedienungshilfen erlauben oder „Neue Instanz“ wählen.");
            }
            break;
        }
        }
        // 3.
        onMain([self, name, message] {
            // The toast does not depend on the controller; the follow-up needs it, and also runs
            // after a failed command.
            if (!message.isEmpty())
                appShell().toast(name, message);
            if (self)
                self->openedWindow();
        });
    });
}
