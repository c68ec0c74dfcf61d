#pragma once

// The longest the way out may take. Once the program has begun to end (a
// termination signal, "Delvane beenden"), the process is gone at the latest this
// long after, whatever the shutdown still waits for: a window system that stopped
// answering must not keep the program alive. What the shutdown could not finish
// (windows still moved) the next start puts right from its journal.
namespace ExitBound {

// Seconds from the beginning of the end to the end of the process; a step of the
// shutdown that waits for its work (the tiling manager's restoring) waits less.
inline constexpr double seconds = 15;

// Starts the watch; once per process, in main. Without it begin() does nothing,
// so tests that run the shutdown in their own process are never cut short.
void install();
// The end has begun. Safe in a signal handler; later calls change nothing.
void begin() noexcept;

} // namespace ExitBound
