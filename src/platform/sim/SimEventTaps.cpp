#include "platform/sim/SimEventTaps.h"

#include <algorithm>

struct SimEventTaps::Handler {
    std::function<void(const ScrollEvent&)> scroll;
    bool alive = true;
};

class SimEventTaps::Monitor : public EventMonitor {
public:
    Monitor(SimEventTaps& owner, std::shared_ptr<Handler> handler)
        : owner_(owner)
        , handler_(std::move(handler))
    {
    }
    ~Monitor() override
    {
        handler_->alive = false;
        auto& list = owner_.handlers_;
        list.erase(std::remove(list.begin(), list.end(), handler_), list.end());
    }

private:
    SimEventTaps& owner_;
    std::shared_ptr<Handler> handler_;
};

std::unique_ptr<EventMonitor> SimEventTaps::monitorScroll(std::function<void(const ScrollEvent&)> handler)
{
    auto entry = std::make_shared<Handler>();
    entry->scroll = std::move(handler);
    handlers_.push_back(entry);
    return std::make_unique<Monitor>(*this, std::move(entry));
}

void SimEventTaps::scroll(const ScrollEvent& event)
{
    const auto reached = handlers_;
    for (const auto& handler : reached)
        if (handler->alive)
            handler->scroll(event);
}

int SimEventTaps::scrollMonitors() const
{
    return int(handlers_.size());
}

bool SimEventTaps::secureInput()
{
    return secureInput_;
}

bool SimEventTaps::mayPost()
{
    return mayPost_;
}

bool SimEventTaps::typeText(qint32 pid, const QString& text)
{
    if (refuseTyping_)
        return false;
    typed_.append(QStringLiteral("%1 %2").arg(pid).arg(text));
    if (typedHook_)
        typedHook_(pid, text);
    return true;
}
