#pragma once

// The lease on the system Dock's preferences that the own dock holds.
class DockLease {
public:
    // Puts back the leased preferences; with restartNow the Dock restarts at once.
    static void restore(bool restartNow);
};
