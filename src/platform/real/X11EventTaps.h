#pragma once

#include "platform/EventTaps.h"

// Global input monitors on X11.
class X11EventTaps : public EventTaps {
public:
    std::unique_ptr<EventMonitor> monitorScroll(std::function<void(const ScrollEvent&)> handler) override;
};
