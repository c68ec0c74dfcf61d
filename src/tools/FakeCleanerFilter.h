#pragma once

#include "tools/KeyboardCleaner.h"

#include <atomic>
#include <chrono>
#include <semaphore>

// A keyboard filter of the checks: in force from its creation until released, and
// counting its releases; `done` is signalled at each.
class FakeCleanerFilter : public CleanerFilter {
public:
    std::atomic<int> releases { 0 };
    std::atomic<bool> isActive { true };
    std::counting_semaphore<> done { 0 };

    bool active() override { return isActive; }
    void releaseKeys() override
    {
        isActive = false;
        ++releases;
        done.release();
    }
    // Waits for a release; false when none came within `seconds`.
    bool waitForRelease(double seconds) { return done.try_acquire_for(std::chrono::duration<double>(seconds)); }
};
