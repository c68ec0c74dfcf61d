#pragma once

#include <chrono>
#include <optional>

// Several looks at the desktop's windows in a row on one thread, as one pass of
// work (one batch of window notices, a scan, the end of a placement pass): a
// window system that must ask its server whether everything the server did is
// heard asks once, for the first look of the pass, and answers the later ones
// from what it heard then. Each look of a pass thus sees everything the server
// did before the pass began; outside a pass every look sees everything the
// server did before the look. A pass that hands on notices the window system
// heard (X11Connection::listen) asks nothing: its looks see everything up to
// those notices. Passes nest; the outermost one counts.
class LookPass {
public:
    using Clock = std::chrono::steady_clock;

    LookPass()
    {
        if (depth()++ == 0)
            began() = Clock::now();
    }
    ~LookPass() { --depth(); }
    LookPass(const LookPass&) = delete;
    LookPass& operator=(const LookPass&) = delete;

    // When the pass open on this thread began; none outside a pass.
    static std::optional<Clock::time_point> since()
    {
        return depth() > 0 ? std::optional<Clock::time_point>(began()) : std::nullopt;
    }

private:
    static int& depth()
    {
        static thread_local int open = 0;
        return open;
    }
    static Clock::time_point& began()
    {
        static thread_local Clock::time_point at;
        return at;
    }
};
