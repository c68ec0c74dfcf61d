#include "platform/Automation.h"

#include "platform/Backends.h"
#include "platform/real/SystemAutomation.h"
#include "platform/sim/SimAutomation.h"

namespace {
using AutomationBackends = Backends<Automation, SimAutomation, makeBackend<SystemAutomation>>;
} // namespace

Automation& automation()
{
    return AutomationBackends::get();
}

SimAutomation& simAutomation()
{
    return AutomationBackends::sim();
}

void installAutomation(std::unique_ptr<Automation> backend)
{
    AutomationBackends::install(std::move(backend));
}
