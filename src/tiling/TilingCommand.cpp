#include "tiling/TilingCommand.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Carbon modifier masks of the default bindings.
constexpr quint32 option = 2048;
constexpr quint32 optionShift = 2048 + 512;
constexpr quint32 optionControl = 2048 + 4096;
constexpr quint32 optionShiftControl = 2048 + 512 + 4096;

struct Direction {
    const char* word;
    const char* german;
    const char* arrow;
    quint32 key;
};
constexpr Direction directions[] = {
    { "left", "links", "←", 123 },
    { "right", "rechts", "→", 124 },
    { "up", "oben", "↑", 126 },
    { "down", "unten", "↓", 125 },
};

bool sideways(const Direction& d)
{
    return qstrcmp(d.word, "left") == 0 || qstrcmp(d.word, "right") == 0;
}

// The digit keys 1 to 9 and 0; the last one stands for workspace 10.
constexpr quint32 digitKeys[] = { 18, 19, 20, 21, 23, 22, 26, 28, 25, 29 };

QList<TilingCommand> fixedActions()
{
    return {
        { "Übersicht", "rectangle.grid.2x2", "toggle-overview", "⌥⇧O", TilingEffect::overview },
        { "Spaltenlayout · Niri", "rectangle.split.3x1", "set-workspace-layout niri", "" },
        { "Untereinander · Zeilen", "rectangle.split.1x2", "set-workspace-layout rows", "" },
        { "Geteiltes Layout · Dwindle", "rectangle.split.2x2", "set-workspace-layout dwindle", "" },
        { "Breite wechseln", "arrow.left.and.right", "cycle-size forward", "⌥." },
        { "Volle Breite", "arrow.up.left.and.arrow.down.right", "toggle-container-full-primary-span", "⌥⇧F" },
        { "Tabs umschalten", "square.stack", "toggle-column-tabbed", "⌥T" },
        { "Vollbild umschalten", "rectangle.expand.vertical", "toggle-fullscreen", "⌥↩" },
        { "Fenster frei bewegen oder einordnen", "macwindow", "toggle-focused-window-floating", "",
            TilingEffect::floating },
        { "Nächstes Fenster in Spalte aufnehmen", "rectangle.split.1x2", "consume-window-into-column", "",
            TilingEffect::consumeWindow },
        { "Fenster aus Spalte lösen", "rectangle.split.2x1", "expel-window-from-column", "" },
        { "Vorheriger Fokus", "arrow.uturn.backward", "focus previous", "", TilingEffect::focusPrevious },
        { "Arbeitsbereich wechseln", "arrow.left.arrow.right", "switch-workspace back-and-forth", "",
            TilingEffect::backAndForth },
        { "Apple Terminal einblenden oder ausblenden", "terminal", "toggle-quake-terminal", "",
            TilingEffect::quakeTerminal },
        { "Arbeitsbereichsleiste", "menubar.rectangle", "toggle-workspace-bar", "", TilingEffect::workspaceBar },
        { "Systeminformationen", "gauge.with.dots.needle.67percent", "toggle-system-stats", "",
            TilingEffect::systemStats },
        { "App-Menü am Mauszeiger", "menubar.arrow.up.rectangle", "open-menu-anywhere", "⌃⌥M",
            TilingEffect::menuAnywhere },
        { "Delvane öffnen", "command", "open-command-palette commands", "", TilingEffect::commandPalette },
        { "Fenster-Einstellungen", "gearshape", "open-settings", "", TilingEffect::settings },
        { "Aktives Fenster auf Bildschirmgröße setzen", "display", "rescue-offscreen-windows", "",
            TilingEffect::rescueOffscreen },
        { "Tastenkürzel pausieren oder fortsetzen", "keyboard", "toggle-shortcut-pause", "",
            TilingEffect::shortcutPause },
        { "Teilung drehen", "square.split.2x1", "toggle-split", "", TilingEffect::toggleSplit },
        { "Teilung tauschen", "arrow.triangle.swap", "swap-split", "", TilingEffect::swapSplit },
        { "Größen ausgleichen", "equal", "balance-sizes", "", TilingEffect::balanceSizes },
        { "Aktives Fenster vergrößern", "plus.magnifyingglass", "resize-focused grow", "",
            TilingEffect::resizeFocused },
        { "Aktives Fenster verkleinern", "minus.magnifyingglass", "resize-focused shrink", "",
            TilingEffect::resizeFocused },
        { "Freie Fenster nach vorne holen", "square.3.layers.3d", "raise-all-floating-windows", "",
            TilingEffect::raiseFloating },
        { "Nächster Monitor", "display.2", "focus-monitor next", "", TilingEffect::focusMonitor },
        { "Vorheriger Monitor", "display.2", "focus-monitor prev", "", TilingEffect::focusMonitor },
    };
}

void appendDirectionActions(QList<TilingCommand>& table)
{
    for (const Direction& d : directions) {
        const QString c = QString::fromUtf8(d.word);
        const QString g = QString::fromUtf8(d.german);
        const QString a = QString::fromUtf8(d.arrow);
        table.append({ "Fokus " + g, "arrow." + c, "focus " + c, "⌥" + a });
        table.append({ "Fenster nach " + g, "arrow." + c + ".square", "move " + c, "⌥⇧" + a });
        if (sideways(d))
            table.append({ "Spalte nach " + g, "rectangle.split.3x1", "move-column " + c, "⌃⌥⇧" + a });
        table.append({ "Auf Monitor " + g + " verschieben", "display", "move-to-monitor " + c, "",
            TilingEffect::moveToMonitor });
    }
}

void appendWorkspaceActions(QList<TilingCommand>& table)
{
    for (int n = 1; n <= 10; ++n) {
        const QString number = QString::number(n);
        const QString key = n == 10 ? QStringLiteral("0") : number;
        table.append({ "Arbeitsbereich " + number, "square.grid.2x2", "switch-workspace " + number, "⌥" + key });
        table.append({ "Fenster in Arbeitsbereich " + number, "rectangle.portrait.and.arrow.right",
            "move-to-workspace " + number, "⌥⇧" + key });
        table.append({ "Spalte in Arbeitsbereich " + number, "rectangle.split.3x1",
            "move-column-to-workspace " + number, "", TilingEffect::moveColumnToWorkspace });
        table.append({ "Scratchpad " + number + " anzeigen oder ausblenden", "square.stack",
            "scratchpad toggle " + number, "", TilingEffect::scratchpad });
        table.append({ "Fenster in Scratchpad " + number, "plus.square", "scratchpad assign " + number, "",
            TilingEffect::scratchpad });
    }
}

QList<TilingKey> buildKeys()
{
    QList<TilingKey> keys;
    for (const Direction& d : directions) {
        const QString c = QString::fromUtf8(d.word);
        keys.append({ d.key, option, "focus " + c });
        keys.append({ d.key, optionShift, "move " + c });
        if (sideways(d))
            keys.append({ d.key, optionShiftControl, "move-column " + c });
    }
    keys.append({ 47, option, QStringLiteral("cycle-size forward") });
    keys.append({ 17, option, QStringLiteral("toggle-column-tabbed") });
    keys.append({ 3, optionShift, QStringLiteral("toggle-container-full-primary-span") });
    keys.append({ 36, option, QStringLiteral("toggle-fullscreen") });
    keys.append({ 31, optionShift, QStringLiteral("toggle-overview") });
    keys.append({ 46, optionControl, QStringLiteral("open-menu-anywhere") });
    keys.append({ 53, optionControl, QStringLiteral("stop") });
    for (int n = 1; n <= 10; ++n) {
        const quint32 key = digitKeys[n - 1];
        keys.append({ key, option, "switch-workspace " + QString::number(n) });
        keys.append({ key, optionShift, "move-to-workspace " + QString::number(n) });
    }
    return keys;
}

} // namespace

const QList<TilingCommand>& TilingCommand::actions()
{
    static const QList<TilingCommand> table = [] {
        QList<TilingCommand> built = fixedActions();
        appendDirectionActions(built);
        appendWorkspaceActions(built);
        return built;
    }();
    return table;
}

const TilingCommand* TilingCommand::find(QStringView command)
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> built;
        const QList<TilingCommand>& table = actions();
        for (qsizetype i = 0; i < table.size(); ++i)
            built.insert(table[i].command, i);
        return built;
    }();
    const auto found = index.constFind(command.toString());
    return found == index.cend() ? nullptr : &actions()[*found];
}

const QList<TilingKey>& TilingCommand::keys()
{
    static const QList<TilingKey> table = buildKeys();
    return table;
}

const QStringList& TilingCommand::portExcluded()
{
    static const QStringList excluded {
        QStringLiteral("toggle-quake-terminal"),
        QStringLiteral("open-menu-anywhere"),
        QStringLiteral("open-command-palette commands"),
        QStringLiteral("open-settings"),
        QStringLiteral("toggle-system-stats"),
        QStringLiteral("toggle-shortcut-pause"),
    };
    return excluded;
}

QStringList TilingCommand::portCommands()
{
    QSet<QString> accepted;
    for (const TilingCommand& entry : actions())
        accepted.insert(entry.command);
    for (const QString& command : portExcluded())
        accepted.remove(command);
    accepted.insert(QStringLiteral("status"));
    accepted.insert(QStringLiteral("stop"));
    QStringList sorted(accepted.begin(), accepted.end());
    // QString's operator< compares UTF-16 code units; every command is ASCII, where
    // that is the code-point order.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList TilingCommand::words(QStringView command)
{
    QStringList result;
    for (QStringView piece : command.split(u' ', Qt::SkipEmptyParts))
        result.append(piece.toString());
    return result;
}

QString TilingCommand::lastWord(QStringView command)
{
    const QStringList all = words(command);
    return all.isEmpty() ? QString() : all.last();
}

std::optional<qint64> TilingCommand::number(QStringView word)
{
    bool negative = false;
    if (word.startsWith(u'+') || word.startsWith(u'-')) {
        negative = word.front() == u'-';
        word = word.mid(1);
    }
    if (word.isEmpty())
        return std::nullopt;
    // Beyond the range of a 64-bit integer no workspace or scratchpad can be
    // meant; such a text is no number rather than a wrapped one.
    qint64 value = 0;
    for (QChar ch : word) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        const int digit = ch.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int TilingCommand::direction(QStringView command)
{
    return command.endsWith(u"left") || command.endsWith(u"up") ? -1 : 1;
}

int TilingCommand::nextMonitor(int screen, int count, QStringView command)
{
    if (count <= 0)
        return screen;
    const int step = lastWord(command) == u"next" ? 1 : -1;
    return ((screen + step) % count + count) % count;
}
