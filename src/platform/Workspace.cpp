#include "platform/Workspace.h"

#include "platform/Platform.h"

namespace {
ServiceSlot<Workspace>& slot()
{
    static ServiceSlot<Workspace> instance([](Backend) -> std::unique_ptr<Workspace> {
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
