#include "tiling/TilingCommandTable.h"

#include <algorithm>

namespace {

// Carbon modifier masks of the default bindings.
constexpr std::uint32_t option = 2048;
constexpr std::uint32_t optionShift = 2048 + 512;
constexpr std::uint32_t optionControl = 2048 + 4096;
constexpr std::uint32_t optionShiftControl = 2048 + 512 + 4096;

struct Direction {
    std::string_view word;
    std::string_view german;
    std::string_view arrow;
    std::uint32_t key;
};
constexpr Direction directions[] = {
    { "left", "links", "←", 123 },
    { "right", "rechts", "→", 124 },
    { "up", "oben", "↑", 126 },
    { "down", "unten", "↓", 125 },
};

bool sideways(const Direction& d)
{
    return d.word == "left" || d.word == "right";
}

// The digit keys 1 to 9 and 0; the last one stands for workspace 10.
constexpr std::uint32_t digitKeys[] = { 18, 19, 20, 21, 23, 22, 26, 28, 25, 29 };

using TilingCommandTable::Entry;

std::vector<Entry> fixedEntries()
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

std::string operator+(std::string_view a, std::string_view b)
{
    std::string joined(a);
    joined += b;
    return joined;
}

void appendDirectionEntries(std::vector<Entry>& table)
{
    for (const Direction& d : directions) {
        const std::string_view c = d.word;
        const std::string_view g = d.german;
        const std::string_view a = d.arrow;
        table.push_back({ "Fokus " + g, "arrow." + c, "focus " + c, "⌥" + a });
        table.push_back({ "Fenster nach " + g, "arrow." + c + ".square", "move " + c, "⌥⇧" + a });
        if (sideways(d))
            table.push_back({ "Spalte nach " + g, "rectangle.split.3x1", "move-column " + c, "⌃⌥⇧" + a });
        table.push_back({ "Auf Monitor " + g + " verschieben", "display", "move-to-monitor " + c, "",
            TilingEffect::moveToMonitor });
    }
}

void appendWorkspaceEntries(std::vector<Entry>& table)
{
    for (int n = 1; n <= 10; ++n) {
        const std::string number = std::to_string(n);
        const std::string key = n == 10 ? std::string("0") : number;
        table.push_back({ "Arbeitsbereich " + number, "square.grid.2x2", "switch-workspace " + number, "⌥" + key });
        table.push_back({ "Fenster in Arbeitsbereich " + number, "rectangle.portrait.and.arrow.right",
            "move-to-workspace " + number, "⌥⇧" + key });
        table.push_back({ "Spalte in Arbeitsbereich " + number, "rectangle.split.3x1",
            "move-column-to-workspace " + number, "", TilingEffect::moveColumnToWorkspace });
        table.push_back({ "Scratchpad " + number + " anzeigen oder ausblenden", "square.stack",
            "scratchpad toggle " + number, "", TilingEffect::scratchpad });
        table.push_back({ "Fenster in Scratchpad " + number, "plus.square", "scratchpad assign " + number, "",
            TilingEffect::scratchpad });
    }
}

} // namespace

std::vector<Entry> TilingCommandTable::entries()
{
    std::vector<Entry> table = fixedEntries();
    appendDirectionEntries(table);
    appendWorkspaceEntries(table);
    return table;
}

std::vector<TilingCommandTable::Key> TilingCommandTable::keys()
{
    std::vector<Key> keys;
    for (const Direction& d : directions) {
        const std::string_view c = d.word;
        keys.push_back({ d.key, option, "focus " + c });
        keys.push_back({ d.key, optionShift, "move " + c });
        if (sideways(d))
            keys.push_back({ d.key, optionShiftControl, "move-column " + c });
    }
    keys.push_back({ 47, option, "cycle-size forward" });
    keys.push_back({ 17, option, "toggle-column-tabbed" });
    keys.push_back({ 3, optionShift, "toggle-container-full-primary-span" });
    keys.push_back({ 36, option, "toggle-fullscreen" });
    keys.push_back({ 31, optionShift, "toggle-overview" });
    keys.push_back({ 46, optionControl, "open-menu-anywhere" });
    keys.push_back({ 53, optionControl, "stop" });
    for (int n = 1; n <= 10; ++n) {
        const std::uint32_t key = digitKeys[n - 1];
        keys.push_back({ key, option, "switch-workspace " + std::to_string(n) });
        keys.push_back({ key, optionShift, "move-to-workspace " + std::to_string(n) });
    }
    return keys;
}

const std::vector<std::string_view>& TilingCommandTable::portExcluded()
{
    static const std::vector<std::string_view> excluded {
        "toggle-quake-terminal",
        "open-menu-anywhere",
        "open-command-palette commands",
        "open-settings",
        "toggle-system-stats",
        "toggle-shortcut-pause",
    };
    return excluded;
}

std::vector<std::string> TilingCommandTable::portCommands()
{
    std::vector<std::string> accepted { "status", "stop" };
    for (Entry& entry : entries())
        if (std::find(portExcluded().begin(), portExcluded().end(), entry.command) == portExcluded().end())
            accepted.push_back(std::move(entry.command));
    // std::string compares bytes as unsigned char: the code-point order of UTF-8.
    std::sort(accepted.begin(), accepted.end());
    accepted.erase(std::unique(accepted.begin(), accepted.end()), accepted.end());
    return accepted;
}
