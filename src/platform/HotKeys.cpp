#include "platform/HotKeys.h"

#include "platform/Platform.h"
#include "platform/real/X11HotKeys.h"

namespace {
ServiceSlot<HotKeys>& slot()
{
    static ServiceSlot<HotKeys> instance([](Backend backend) -> std::unique_ptr<HotKeys> {
        if (backend == Backend::Real) {
            auto real = std::make_unique<X11HotKeys>();
            if (real->connected())
                return real;
        }
        return std::make_unique<SimHotKeys>();
    });
    return instance;
}
} // namespace

HotKeys& hotKeys() { return slot().get(); }

void installHotKeys(std::unique_ptr<HotKeys> backend) { slot().install(std::move(backend)); }

SimHotKeys& simHotKeys()
{
    if (auto* sim = dynamic_cast<SimHotKeys*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimHotKeys>();
    SimHotKeys& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
