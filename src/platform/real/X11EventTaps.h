#pragma once

#include "platform/EventTaps.h"

#include <memory>

class X11ScrollWatch;
class X11Typing;

// Global input monitors on X11, from the X server's raw input events (XInput 2),
// which reach a client whichever window has the pointer or a grab.
//
// Scroll events: the scroll valuators of smooth-scrolling devices (precise when
// the device is a touchpad) and the wheel buttons 4 to 7 of devices without them
// (never precise: a wheel's clicks). Ten points per click or scroll increment;
// the modifiers are those the raw key events say are held at that moment.
class X11EventTaps : public EventTaps {
public:
    X11EventTaps();
    ~X11EventTaps() override;
    std::unique_ptr<EventMonitor> monitorScroll(std::function<void(const ScrollEvent&)> handler) override;
    // The pointer's button state, as the X server keeps it.
    bool leftButtonDown() override;
    // Through XTest (see X11Typing).
    bool mayPost() override;
    bool typeText(qint32 pid, const QString& text) override;

private:
    X11Typing* typing();

    std::shared_ptr<X11ScrollWatch> watch_;
    std::unique_ptr<X11Typing> typing_;
};
