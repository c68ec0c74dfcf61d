#include "platform/StatusItem.h"

#include "platform/Platform.h"
#include "platform/real/TrayStatusItem.h"

namespace {
ServiceSlot<StatusItem>& slot()
{
    static ServiceSlot<StatusItem> instance([](Backend backend) -> std::unique_ptr<StatusItem> {
        if (backend == Backend::Real)
            return std::make_unique<TrayStatusItem>();
        return std::make_unique<SimStatusItem>();
    });
    return instance;
}
} // namespace

StatusItem& statusItem() { return slot().get(); }

SimStatusItem& simStatusItem()
{
    if (auto* sim = dynamic_cast<SimStatusItem*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimStatusItem>();
    SimStatusItem& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
