#pragma once

#include "platform/Screens.h"

#include <mutex>

// Screens of tests and the self-check: set up by the caller, one 1440 x 900 screen
// (visible frame below a 25-point menu bar) until then.
class SimScreens : public Screens {
    Q_OBJECT
public:
    SimScreens();
    QList<ScreenInfo> screens() const override;
    QPointF mouseLocation() const override;

    // Announces screensChanged, as the system would.
    void setScreens(const QList<ScreenInfo>& list);
    void setMouseLocation(const QPointF& point);
    // Lets the displays sleep or wake, as the system would report it.
    void sleep() { Q_EMIT screensDidSleep(); }
    void wake() { Q_EMIT screensDidWake(); }

private:
    mutable std::mutex mutex_;
    QList<ScreenInfo> screens_;
    QPointF mouse_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimScreens& simScreens();
