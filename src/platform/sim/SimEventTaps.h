#pragma once

#include "platform/EventTaps.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The event monitors of tests: the test sends the events the monitors see.
class SimEventTaps : public EventTaps {
public:
    std::unique_ptr<EventMonitor> monitorScroll(std::function<void(const ScrollEvent&)> handler) override;
    bool leftButtonDown() override { return leftDown_; }
    void setLeftButtonDown(bool down) { leftDown_ = down; }

    bool secureInput() override;
    bool mayPost() override;
    // Records the text as typed into the process ("12 Hallo"); fails while
    // refuseTyping is set.
    bool typeText(qint32 pid, const QString& text) override;

    void setSecureInput(bool on) { secureInput_ = on; }
    void setMayPost(bool may) { mayPost_ = may; }
    void setRefuseTyping(bool refuse) { refuseTyping_ = refuse; }
    // Called with what was typed, after it was recorded.
    void onTyped(std::function<void(qint32 pid, const QString& text)> hook) { typedHook_ = std::move(hook); }
    const QStringList& typed() const { return typed_; }

    // Hands the event to every scroll monitor. Main thread.
    void scroll(const ScrollEvent& event);
    // How many scroll monitors exist.
    int scrollMonitors() const;

private:
    struct Handler;
    class Monitor;
    std::vector<std::shared_ptr<Handler>> handlers_;
    bool leftDown_ = false;
    bool secureInput_ = false;
    bool mayPost_ = true;
    bool refuseTyping_ = false;
    std::function<void(qint32, const QString&)> typedHook_;
    QStringList typed_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimEventTaps& simEventTaps();
