#pragma once

#include "platform/EventTaps.h"

#include <memory>
#include <vector>

// The event monitors of tests: the test sends the events the monitors see.
class SimEventTaps : public EventTaps {
public:
    std::unique_ptr<EventMonitor> monitorScroll(std::function<void(const ScrollEvent&)> handler) override;
    bool leftButtonDown() override { return leftDown_; }
    void setLeftButtonDown(bool down) { leftDown_ = down; }

    // Hands the event to every scroll monitor. Main thread.
    void scroll(const ScrollEvent& event);
    // How many scroll monitors exist.
    int scrollMonitors() const;

private:
    struct Handler;
    class Monitor;
    std::vector<std::shared_ptr<Handler>> handlers_;
    bool leftDown_ = false;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimEventTaps& simEventTaps();
