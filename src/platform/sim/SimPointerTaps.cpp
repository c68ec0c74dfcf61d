#include "platform/sim/SimPointerTaps.h"

#include <algorithm>

class SimPointerTaps::Handle : public PointerTap {
public:
    explicit Handle(std::shared_ptr<Entry> entry)
        : entry_(std::move(entry))
    {
    }
    ~Handle() override { entry_->alive = false; }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<PointerTap> SimPointerTaps::tap(std::function<PointerVerdict(const PointerEvent&)> decide)
{
    if (refuse_)
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->decide = std::move(decide);
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
}

std::unique_ptr<PointerTap> SimPointerTaps::monitor(std::function<void(const PointerEvent&)> observe)
{
    auto entry = std::make_shared<Entry>();
    entry->observe = std::move(observe);
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
}

std::optional<PointerVerdict> SimPointerTaps::send(const PointerEvent& event)
{
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& entry) { return !entry->alive; });
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if ((*it)->decide)
            return (*it)->decide(event);
    const std::vector<std::shared_ptr<Entry>> now = entries_;
    bool any = false;
    for (const std::shared_ptr<Entry>& entry : now)
        if (entry->alive && entry->observe) {
            entry->observe(event);
            any = true;
        }
    if (!any)
        return std::nullopt;
    return PointerVerdict::pass;
}

int SimPointerTaps::taps() const
{
    return int(std::count_if(entries_.cbegin(), entries_.cend(),
        [](const std::shared_ptr<Entry>& entry) { return entry->alive && entry->decide; }));
}

int SimPointerTaps::monitors() const
{
    return int(std::count_if(entries_.cbegin(), entries_.cend(),
        [](const std::shared_ptr<Entry>& entry) { return entry->alive && entry->observe; }));
}
