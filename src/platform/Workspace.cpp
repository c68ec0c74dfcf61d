#include "platform/Workspace.h"

#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/real/X11Workspace.h"

namespace {
ServiceSlot<Workspace>& slot()
{
    static ServiceSlot<Workspace> instance([](Backend backend) -> std::unique_ptr<Workspace> {
        if (backend == Backend::Real)
            return std::make_unique<X11Workspace>();
        return std::make_unique<SimWorkspace>();
    });
    return instance;
}
} // namespace

Workspace& workspace() { return slot().get(); }

SimWorkspace& simWorkspace()
{
    if (auto* sim = dynamic_cast<SimWorkspace*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimWorkspace>();
    SimWorkspace& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
