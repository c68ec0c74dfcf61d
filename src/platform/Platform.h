#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

// The set of platform backends, chosen once at start: DELVANE_PLATFORM=sim or real,
// by default real where a display is present, else sim. Tests switch to sim.
enum class Backend { Sim, Real };

class Platform {
public:
    Backend backend() const;
    bool isSim() const { return backend() == Backend::Sim; }
    void setBackend(Backend backend);
    // Drops every backend created so far: the next access makes fresh ones
    // (each test starts with clean sim backends).
    void reset();
    // Services register how to forget their backend.
    void onReset(std::function<void()> forget);

private:
    mutable std::mutex mutex_;
    mutable int backend_ = -1;
    std::vector<std::function<void()>> resets_;
};

Platform& platform();
