#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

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

// One slot per platform interface: makes the backend on first use, for the backend
// the platform runs on, and forgets it on Platform::reset(). Tests may install
// their own instance.
template <class Interface>
class ServiceSlot {
public:
    using Factory = std::function<std::unique_ptr<Interface>(Backend)>;
    explicit ServiceSlot(Factory factory) : factory_(std::move(factory))
    {
        platform().onReset([this] { reset(); });
    }

    Interface& get()
    {
        std::lock_guard lock(mutex_);
        if (!instance_)
            instance_ = factory_(platform().backend());
        return *instance_;
    }

    void install(std::unique_ptr<Interface> replacement)
    {
        std::lock_guard lock(mutex_);
        retired_.push_back(std::move(instance_));
        instance_ = std::move(replacement);
    }

    void reset()
    {
        std::lock_guard lock(mutex_);
        // Kept alive: background work may still hold a reference.
        if (instance_)
            retired_.push_back(std::move(instance_));
    }

private:
    Factory factory_;
    std::mutex mutex_;
    std::unique_ptr<Interface> instance_;
    std::vector<std::unique_ptr<Interface>> retired_;
};
