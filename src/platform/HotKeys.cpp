#include "platform/HotKeys.h"

#include "platform/Platform.h"
#include "platform/real/X11HotKeys.h"

namespace {
ServiceSlot<HotKeys>& slot()
{
    static ServiceSlot<HotKeys> instance([](Backend backend) -> std::unique_ptr<HotKeys> {
        // Without an X display no combination can be grabbed: every registration
        // then fails, and the program says so instead of naming a dead shortcut.
        if (backend == Backend::Real)
            return std::make_unique<X11HotKeys>();
        return std::make_unique<SimHotKeys>();
    });
    return instance;
}
} // namespace

HotKeys& hotKeys()
{
    return slot().get();
}

void installHotKeys(std::unique_ptr<HotKeys> backend)
{
    slot().install(std::move(backend));
}

SimHotKeys& simHotKeys()
{
    if (auto* sim = dynamic_cast<SimHotKeys*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimHotKeys>();
    SimHotKeys& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
