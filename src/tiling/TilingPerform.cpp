// The command language of the tiling manager: whatever the source (a hot key,
// the command port, a row of the page, a gesture), every action is a command
// string that perform() carries out, and the default hot keys that run them.
#include "tiling/TilingSession.h"

#include "base/Globals.h"
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/HotKeys.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tiling/TilingPrefs.h"

#include <QFile>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

const QString toastTitle = QStringLiteral("Fenster");

// "12 GB", "245,11 GB": the byte counts of the system information, in the
// units of the memory (1024) or the file (1000) style, fewer decimals for the
// smaller units.
QString byteCount(double bytes, double unit)
{
    // Both tables are indexed by step and need the same length; the limit of 5 in the loop is
    // their last index, so larger values stay in PB.
    static const char* const names[] = { "Byte", "KB", "MB", "GB", "TB", "PB" };
    static const int decimals[] = { 0, 0, 1, 2, 2, 2 };
    int step = 0;
    // With unit 1024, 8589934592 is divided three times to 8 and printed as "8,00", which the
    // trimming turns into "8 GB". With unit 1000, 245110000000 becomes "245,11 GB".
    while (bytes >= unit && step < 5) {
        bytes /= unit;
        ++step;
    }
    QString number = QLocale(QLocale::German).toString(bytes, 'f', decimals[step]);
    // Without this condition a whole number would lose its own zeros: 500 KB would become 5 KB.
    if (decimals[step] > 0) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char(',')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + QString::fromLatin1(names[step]);
}

QString systemStats()
{
    // sysconf gives -1 on failure, which is why the output below uses at least one core and no
    // negative memory.
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Both factors are converted before multiplying, so the product cannot overflow a long.
    const double memory = double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE));
    double freeBytes = 0;
    struct statvfs volume { };
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. If the call fails,
    // free space is shown as 0.
    if (::statvfs(QFile::encodeName(home()).constData(), &volume) == 0)
        freeBytes = double(volume.f_bavail) * double(volume.f_frsize);
    struct sysinfo info { };
    // Uptime is in seconds and the division drops the remainder: 7199 seconds show as 1 hour.
    const long hours = ::sysinfo(&info) == 0 ? long(info.uptime / 3600) : 0;
    return QString::number(std::max(cores, 1L)) + QStringLiteral(" Kerne · ") + byteCount(std::max(memory, 0.0), 1024)
        + QStringLiteral(" RAM · ") + byteCount(freeBytes, 1000) + QStringLiteral(" frei · ") + QString::number(hours)
        + QStringLiteral(" h aktiv");
}

// The number a command ends in, when it is one.
std::optional<qint64> lastNumber(const QString& command)
{
    return TilingCommand::number(TilingCommand::lastWord(command));
}

} // namespace

void TilingSession::perform(const QString& command)
{
    // Even "stop" is ignored here unless the session is live and the plug-in active.
    if (!live() || !pluginActive())
        return;
    // Commands outside the table go to the workspace model as they are.
    const TilingCommand* entry = TilingCommand::find(command);
    const TilingEffect effect = entry ? entry->effect : TilingEffect::layout;
    // This must come before the panel is hidden: the overview command toggles, and looks at
    // whether the panel is visible to choose between closing and opening.
    if (panelCommand(command, effect))
        return;
    hidePanel();
    // Focus and workspace are noted before the command changes them; finish() compares against
    // them to remember where the user came from.
    const std::optional<qint64> focus = desk().strip().focus;
    const int before = desk().index;
    const Ending ending = interpret(command, effect, focus);
    // Done means that the command needs no further placement or has seen to it itself. The other
    // two endings go through finish(), and forced is passed on to apply().
    if (ending != Ending::done)
        finish(before, focus, ending == Ending::forced);
}

// The commands about the panel, which place no window.
bool TilingSession::panelCommand(const QString& command, TilingEffect effect)
{
    if (command == QLatin1String("stop")) {
        stop(false);
        return true;
    }
    switch (effect) {
    case TilingEffect::overview:
        // Closes the panel only if it is showing the overview; a panel open on another page
        // switches to it. Without a model nothing opens, yet the command counts as handled.
        if (appShell().panelVisible() && model && model->pageParam == QLatin1String("overview")) {
            appShell().hide();
        } else if (model) {
            model->go(QStringLiteral("wm"));
            model->pageParam = QStringLiteral("overview");
            appShell().show();
        }
        return true;
    case TilingEffect::settings: {
        // Without a plug-in that offers the page it is a command like any other.
        const PluginInfo* owner = plugins().commandFor(QStringLiteral("wm"));
        if (!owner || !model)
            return false;
        // Id and name are copied before the reset, so the lines after it do not depend on the
        // owner pointer.
        const QString id = owner->id;
        const QString name = owner->name;
        model->reset(QStringLiteral("pluginSettings"), true, std::nullopt);
        model->pageParam = id;
        model->pageTitle = name;
        appShell().show();
        return true;
    }
    case TilingEffect::shortcutPause:
        // The new value is stored first because registerKeys() reads it. While keys are off none
        // of the table's hot keys is registered, so resuming has to come from elsewhere, such as a
        // row or the command port.
        TilingPrefs::tilingKeysOff.set(!TilingPrefs::tilingKeysOff.value());
        registerKeys();
        announce();
        return true;
    default:
        return false;
    }
}

TilingSession::Ending TilingSession::interpret(const QString& command, TilingEffect effect, std::optional<qint64> focus)
{
    // This is a working copy: a change to it, or through strip, takes effect only with setDesk().
    TilingDesktop desktop = desk();
    TilingStrip* strip
        = desktop.index >= 0 && desktop.index < desktop.spaces.size() ? &desktop.spaces[desktop.index] : nullptr;
    // The current column, -1 for none.
    const int column = strip ? strip->current().value_or(-1) : -1;

    switch (effect) {
    case TilingEffect::floating:
        if (focus)
            detach(*focus);
        return Ending::done;
    case TilingEffect::workspaceBar:
        TilingPrefs::tilingBarOff.set(!TilingPrefs::tilingBarOff.value());
        return Ending::finish;
    case TilingEffect::focusPrevious:
        // finish() then stores the window just left as the previous one, so repeating the command
        // switches between two windows.
        if (previous)
            select(*previous);
        return Ending::finish;
    case TilingEffect::backAndForth:
        // finish() sees the changed index and stores the old one as lastSpace. From workspace 0
        // with lastSpace 2 this goes to 2 and leaves lastSpace at 0, so the next call returns.
        desktop.index = desktop.lastSpace;
        desktop.fullscreen.reset();
        setDesk(desktop);
        return Ending::finish;
    case TilingEffect::quakeTerminal:
        toggleQuakeTerminal();
        return Ending::done;
    case TilingEffect::systemStats:
        appShell().toast(QStringLiteral("System"), systemStats());
        return Ending::done;
    case TilingEffect::menuAnywhere:
        if (focus && windows.contains(*focus))
            showMenu(*windows.value(*focus));
        return Ending::done;
    case TilingEffect::commandPalette:
        if (model)
            model->reset(QString(), true, std::nullopt);
        appShell().show();
        return Ending::done;
    case TilingEffect::focusMonitor:
        screen = TilingCommand::nextMonitor(screen, int(displays.size()), command);
        return Ending::finish;
    case TilingEffect::balanceSizes:
        if (strip) {
            // Width 1 is the middle of the steps 0 to 2 that resizing allows, and 0.5 is the
            // middle of its ratio range.
            for (TilingStrip::Column& each : strip->columns) {
                each.full = false;
                each.width = 1;
            }
        }
        desktop.ratio = 0.5;
        setDesk(desktop);
        return Ending::finish;
    case TilingEffect::toggleSplit:
        desktop.rotated = !desktop.rotated;
        setDesk(desktop);
        return Ending::finish;
    case TilingEffect::swapSplit:
        // A column of 0 or more implies that strip is not null. The last column swaps with the
        // first: with three columns, index 2 gives (2 + 1) % 3 = 0.
        if (column >= 0 && strip->columns.size() > 1) {
            strip->columns.swapItemsAt(column, (column + 1) % int(strip->columns.size()));
            setDesk(desktop);
        }
        return Ending::finish;
    case TilingEffect::resizeFocused:
        if (column >= 0) {
            // Any last word other than "grow" shrinks. Width and ratio move together, each within
            // its limits: growing from width 1 and ratio 0.5 gives 2 and 0.6, and growing again
            // leaves the width at 2 while the ratio reaches 0.7.
            const int d = TilingCommand::lastWord(command) == QLatin1String("grow") ? 1 : -1;
            TilingStrip::Column& c = strip->columns[column];
            c.width = std::clamp(c.width + d, 0, 2);
            c.full = false;
            desktop.ratio = std::clamp(desktop.ratio + 0.1 * d, 0.25, 0.75);
            setDesk(desktop);
        }
        return Ending::finish;
    case TilingEffect::consumeWindow:
        if (column >= 0 && column + 1 < strip->columns.size()) {
            // The strip's own "move left" does the joining and works on the selected window, so
            // the neighbour's shown window is selected first and the former focus restored
            // afterwards.
            const std::optional<qint64> taken = strip->columns[column + 1].shown();
            if (taken) {
                strip->select(*taken);
                strip->act(u"move left");
            }
            if (focus)
                strip->select(*focus);
            setDesk(desktop);
        }
        return Ending::finish;
    case TilingEffect::raiseFloating:
        // as_const keeps the loop from detaching the implicitly shared container.
        for (qint64 id : std::as_const(free)) {
            if (const auto window = windows.constFind(id); window != windows.cend())
                (*window)->info.select((*window)->app, false, [] {});
        }
        return Ending::done;
    case TilingEffect::rescueOffscreen:
        // Without a focused window the desktop stays as it is, but the forced placement still
        // runs.
        if (focus) {
            desktop.fullscreen = focus;
            setDesk(desktop);
        }
        return Ending::forced;
    // These three, where they do not apply, go on to the workspace model below.
    case TilingEffect::scratchpad:
        if (const std::optional<qint64> n = lastNumber(command))
            return scratchpad(command, int(*n), focus);
        break;
    case TilingEffect::moveColumnToWorkspace:
        if (const std::optional<qint64> n = lastNumber(command))
            if (const std::optional<Ending> ending = moveColumnToWorkspace(*n))
                return *ending;
        break;
    case TilingEffect::moveToMonitor:
        if (focus)
            return moveToMonitor(TilingCommand::lastWord(command), *focus);
        break;
    case TilingEffect::layout:
    case TilingEffect::overview:
    case TilingEffect::settings:
    case TilingEffect::shortcutPause:
        break;
    }
    // Fetching the desktop again replaces the value that strip points into, so strip must not be
    // used from here on.
    desktop = desk();
    desktop.act(command);
    setDesk(desktop);
    return Ending::finish;
}

TilingSession::Ending TilingSession::scratchpad(const QString& command, int number, std::optional<qint64> focus)
{
    const QStringList words = TilingCommand::words(command);
    if (words.size() > 1 && words[1] == QLatin1String("assign") && focus) {
        // The window leaves the desktop before it joins the scratchpad, so that the layout no
        // longer arranges it. Removing the number from shown leaves the scratchpad hidden after
        // the assignment.
        TilingDesktop desktop = desk();
        desktop.remove(*focus);
        setDesk(desktop);
        scratch[number].append(*focus);
        shown.remove(number);
        return Ending::finish;
    }
    // A scratchpad already showing is hidden again, which makes the command a toggle; the
    // placement in finish() carries it out.
    if (shown.contains(number)) {
        shown.remove(number);
        return Ending::finish;
    }
    // value() adds no entry for an unknown number. Of several windows the one assigned last comes
    // forward: with 11 and 12 held, that is 12.
    const QList<qint64> held = scratch.value(number);
    if (!held.isEmpty() && windows.contains(held.last())) {
        const qint64 last = held.last();
        shown.insert(number);
        apply(false, false);
        // Behind the placement just queued: the window is where it shows by then.
        QPointer<TilingSession> self(this);
        worker().async([self, number, last] {
            onMain([self, number, last] {
                // Checked again on the main thread, since by then the session may be gone or
                // stopped, or the scratchpad hidden once more.
                if (!self || !self->live() || !self->shown.contains(number))
                    return;
                if (const auto window = self->windows.constFind(last); window != self->windows.cend())
                    (*window)->info.select((*window)->app, false, [] {});
            });
        });
        return Ending::done;
    }
    appShell().toast(
        toastTitle, QStringLiteral("Scratchpad ") + TilingCommand::lastWord(command) + QStringLiteral(" ist leer."));
    return Ending::done;
}

// None where it does not apply: the command then goes on like an unknown one.
std::optional<TilingSession::Ending> TilingSession::moveColumnToWorkspace(qint64 number)
{
    TilingDesktop desktop = desk();
    // Commands count workspaces from 1, so 3 means index 2. The range is checked in 64 bits before
    // the cast to int, so an oversized number is rejected instead of wrapping.
    const qint64 target = number - 1;
    if (target < 0 || target >= desktop.spaces.size() || target == desktop.index || desktop.index < 0
        || desktop.index >= desktop.spaces.size())
        return std::nullopt;
    const std::optional<int> column = desktop.spaces[desktop.index].current();
    if (!column)
        return std::nullopt;
    // A copy by value, because removing its windows below changes the column it was taken from.
    const TilingStrip::Column copy = desktop.spaces[desktop.index].columns[*column];
    for (qint64 id : copy.ids) {
        for (TilingStrip& space : desktop.spaces)
            space.remove(id);
        if (desktop.fullscreen == id)
            desktop.fullscreen.reset();
    }
    // The view follows the column. It is appended at the end of the target workspace with its
    // width and other settings kept, and the window it was showing is selected.
    desktop.index = int(target);
    TilingStrip& destination = desktop.spaces[desktop.index];
    destination.columns.append(copy);
    if (const std::optional<qint64> shownWindow = copy.shown())
        destination.select(*shownWindow);
    setDesk(desktop);
    return Ending::finish;
}

TilingSession::Ending TilingSession::moveToMonitor(const QString& direction, qint64 focus)
{
    std::optional<int> chosen;
    if (screen >= 0 && screen < displays.size()) {
        const QPointF from = displays[screen].area.center();
        double nearest = 0;
        for (int i = 0; i < displays.size(); ++i) {
            // Centres are compared, with y growing downwards; a direction other than left, right
            // or up counts as down. The strict comparisons exclude the current display itself.
            const QPointF to = displays[i].area.center();
            const bool inDirection = direction == QLatin1String("left") ? to.x() < from.x()
                : direction == QLatin1String("right")                   ? to.x() > from.x()
                : direction == QLatin1String("up")                      ? to.y() < from.y()
                                                                        : to.y() > from.y();
            if (!inDirection)
                continue;
            const double distance = std::hypot(to.x() - from.x(), to.y() - from.y());
            // The nearest centre wins, and on a tie the lower index. From x 960, "right" with
            // centres at 2880 and 4800 on the same height compares 1920 with 3840 and takes the
            // first.
            if (!chosen || distance < nearest) {
                chosen = i;
                nearest = distance;
            }
        }
    }
    if (!chosen || *chosen >= layouts.size()) {
        appShell().toast(toastTitle, QStringLiteral("In dieser Richtung ist kein Monitor angeschlossen."));
        return Ending::done;
    }
    // The order matters because desk() and setDesk() work on the current screen: the window is
    // removed and saved there first, then screen changes, and the desktop is fetched again for the
    // target.
    TilingDesktop desktop = desk();
    desktop.remove(focus);
    setDesk(desktop);
    screen = *chosen;
    desktop = desk();
    if (desktop.index >= 0 && desktop.index < desktop.spaces.size())
        desktop.spaces[desktop.index].add(focus);
    setDesk(desktop);
    return Ending::finish;
}

void TilingSession::finish(int before, std::optional<qint64> focus, bool forced)
{
    TilingDesktop desktop = desk();
    // Going from index 0 to 2 stores 0 as lastSpace, which the back-and-forth command reads.
    if (desktop.index != before) {
        desktop.lastSpace = before;
        setDesk(desktop);
    }
    // A command that leaves the focus alone keeps the older previous window.
    if (desk().strip().focus != focus)
        previous = focus;
    apply(true, forced, true);
}

// The desktop's terminal: hidden when it is in front (or was, before the panel
// took the front), else started or brought to the front.
void TilingSession::toggleQuakeTerminal()
{
    Workspace& ws = workspace();
    const std::optional<TerminalApp> terminal = ws.terminal();
    if (!terminal)
        return;
    // A terminal without a bundle id can be recognised only by its path.
    const auto isTerminal = [&](const RunningApp& app) {
        return terminal->bundleId.isEmpty() ? app.bundlePath == terminal->path : app.bundleId == terminal->bundleId;
    };
    for (const RunningApp& app : ws.running()) {
        if (!isTerminal(app))
            continue;
        // In front, or in front before the panel opened and the panel now has it.
        const std::optional<RunningApp> previous = appShell().previous();
        if (app.active || (previous && previous->pid == app.pid && ws.selfActive())) {
            ws.hide(app.pid);
            return;
        }
        // A bare program would start once more: the running one comes forward.
        if (terminal->bundleId.isEmpty()) {
            if (app.hidden)
                ws.unhide(app.pid);
            ws.activate(app.pid);
            return;
        }
        break;
    }
    // Not running, or behind others: it starts, or comes to the front.
    ws.launch(terminal->path);
}

QString TilingSession::terminalTitle()
{
    const std::optional<TerminalApp> terminal = workspace().terminal();
    return (terminal ? terminal->name : QStringLiteral("Terminal")) + QStringLiteral(" einblenden oder ausblenden");
}

void TilingSession::registerKeys()
{
    // Everything is released first, so the function can be called again after any change without
    // registering a key twice; when stopped or paused it ends with no keys.
    for (const auto& [id, binding] : bindings)
        hotKeys().unregisterHotKey(binding.first);
    bindings.clear();
    missed.clear();
    if (!live() || TilingPrefs::tilingKeysOff.value())
        return;
    const QList<TilingKey>& table = keys();
    for (int i = 0; i < table.size(); ++i) {
        const TilingKey& entry = table[i];
        // Ids start at 1, so table index 0 becomes id 1, and bindings maps it back to its command.
        // The signature must match the one under which the hot key handler is installed.
        const HotKeyID id { hotkey::signature("DVWM"), quint32(i + 1) };
        HotKeyRef ref = 0;
        // A key that cannot be registered does not stop the rest. Its command goes to missed,
        // which the page lists, and one message covers them all.
        if (hotKeys().registerHotKey(entry.code, entry.modifiers, id, &ref) == hotkey::noErr && ref)
            bindings[id.id] = { ref, entry.command };
        else
            missed.append(entry.command);
    }
    if (!missed.isEmpty())
        appShell().toast(toastTitle, QStringLiteral("Einige Tastenkürzel sind belegt. Details unter /wm."));
}

void TilingSession::configureIPC()
{
    // Closed before the checks, so that calling this after a stop or a changed preference also
    // switches the port off.
    ipc.close();
    if (!live() || !TilingPrefs::tilingCLI.value())
        return;
    QPointer<TilingSession> self(this);
    // The handler is set before the port opens, so no command can arrive without one. "queued"
    // confirms receipt and says nothing about the outcome.
    ipc.handler = [self](const QString& command) -> QString {
        if (!self || !self->live() || !self->pluginActive())
            return QStringLiteral("inactive");
        if (command == QLatin1String("status"))
            return self->statusLine();
        // Answered at once; a session stopped or started again meanwhile drops it.
        const QUuid noted = self->epoch;
        onMain([self, noted, command] {
            if (self && self->epoch == noted)
                self->perform(command);
        });
        return QStringLiteral("queued");
    };
    // A failure here only leaves a message; tiling goes on without the command port.
    if (!ipc.open(TilingIPC::name())) {
        message = QStringLiteral("Lokale CLI konnte nicht gestartet werden.");
        announce();
    }
}

QString TilingSession::statusLine() const
{
    const TilingDesktop desktop = desk();
    // Screen and workspace count from 1. Unlike the page's status, the window count covers the
    // current workspace alone.
    return QStringLiteral("screen=%1 workspace=%2 windows=%3 layout=%4")
        .arg(screen + 1)
        .arg(desktop.index + 1)
        .arg(desktop.strip().ids().size())
        .arg(TilingDesktop::statusName(desktop.layout()));
}
