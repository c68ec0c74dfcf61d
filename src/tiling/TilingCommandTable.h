#pragma once

// The tiling manager's command table as plain data (the standard library alone),
// so that the "--wm" client in the launcher checks its words against the very
// table the application runs, without loading Qt. TilingCommand (TilingCommand.h)
// is the application's view of it. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the tiling session does with a command of the table: `layout` hands it
// to the workspace model (TilingDesktop::act); `overview`, `settings` and
// `shortcutPause` concern the panel and place no window; every other effect is
// one operation of the session.
enum class TilingEffect {
    layout,
    overview,
    settings,
    shortcutPause,
    floating,
    workspaceBar,
    focusPrevious,
    backAndForth,
    quakeTerminal,
    systemStats,
    menuAnywhere,
    commandPalette,
    focusMonitor,
    balanceSizes,
    toggleSplit,
    swapSplit,
    resizeFocused,
    consumeWindow,
    raiseFloating,
    rescueOffscreen,
    scratchpad,
    moveColumnToWorkspace,
    moveToMonitor,
};

namespace TilingCommandTable {

struct Entry {
    std::string name; // German label
    std::string icon; // system symbol name
    std::string command; // what perform receives
    std::string shortcut; // the default hot key as shown; empty without one
    TilingEffect effect = TilingEffect::layout;
};

struct Key {
    std::uint32_t code = 0; // virtual key code of the ANSI layout
    std::uint32_t modifiers = 0; // Carbon modifier mask
    std::string command;
};

// The whole table: 29 fixed entries, 14 direction entries (focus, move,
// move-column for left and right, move-to-monitor) and 50 workspace entries
// (switch, move window, move column, two scratchpad commands).
std::vector<Entry> entries();
// The 37 default bindings, in registration order.
std::vector<Key> keys();
// The commands of the table that concern the panel or other applications; the
// command port refuses them.
const std::vector<std::string_view>& portExcluded();
// What the command port accepts: the table's commands without those six, plus
// "status" and "stop"; sorted by code point (byte order of UTF-8), each once.
std::vector<std::string> portCommands();

} // namespace TilingCommandTable
