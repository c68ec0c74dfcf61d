#pragma once

// The lease on the system Dock's preferences that the own dock holds.
class DockLease {
public:
    virtual ~DockLease() = default;
    // Puts back the leased preferences; with restartNow the Dock restarts at once.
    virtual void restore(bool restartNow);
};
