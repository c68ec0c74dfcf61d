#pragma once

#include "platform/Platform.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// The factory of a real backend that takes nothing but its constructor.
template <class Real> std::unique_ptr<Real> makeBackend()
{
    return std::make_unique<Real>();
}

// The backend of one platform interface, made on first use: a `Sim` while the
// platform runs sim, else what `makeReal()` returns (a std::unique_ptr to a real
// backend; makeBackend<Real> or a function of the interface's own where the choice
// depends on the machine). Platform::reset() forgets it, and the next use makes a
// fresh one.
//
// Each interface's .cpp names its Backends once and defines its accessors with it:
//     using HotKeyBackends = Backends<HotKeys, SimHotKeys, makeBackend<X11HotKeys>>;
//     HotKeys& hotKeys() { return HotKeyBackends::get(); }
//     SimHotKeys& simHotKeys() { return HotKeyBackends::sim(); }
//     void installHotKeys(std::unique_ptr<HotKeys> backend) { HotKeyBackends::install(std::move(backend)); }
template <class Interface, class Sim, auto makeReal> class Backends {
    static_assert(std::is_base_of_v<Interface, Sim>);

public:
    static Interface& get()
    {
        Backends& self = instance();
        std::lock_guard lock(self.mutex_);
        return self.current();
    }

    // The serving backend when it is a sim; otherwise a fresh sim takes its place.
    static Sim& sim()
    {
        Backends& self = instance();
        std::lock_guard lock(self.mutex_);
        if (auto* sim = dynamic_cast<Sim*>(&self.current()))
            return *sim;
        auto fresh = std::make_unique<Sim>();
        Sim& ref = *fresh;
        self.replace(std::move(fresh));
        return ref;
    }

    // Serves `backend` until the next reset (tests hand in a real one under Xvfb).
    static void install(std::unique_ptr<Interface> backend)
    {
        Backends& self = instance();
        std::lock_guard lock(self.mutex_);
        self.replace(std::move(backend));
    }

private:
    Backends()
    {
        platform().onReset([this] { forget(); });
    }

    static Backends& instance()
    {
        static Backends backends;
        return backends;
    }

    Interface& current()
    {
        if (!current_) {
            if (platform().backend() == Backend::Real)
                current_ = makeReal();
            else
                current_ = std::make_unique<Sim>();
        }
        return *current_;
    }

    void replace(std::unique_ptr<Interface> next)
    {
        retire();
        current_ = std::move(next);
    }

    void forget()
    {
        std::lock_guard lock(mutex_);
        retire();
    }

    // A replaced backend stays alive: background work may still hold a reference.
    void retire()
    {
        if (current_)
            retired_.push_back(std::move(current_));
    }

    std::mutex mutex_;
    std::unique_ptr<Interface> current_;
    std::vector<std::unique_ptr<Interface>> retired_;
};
