#include "platform/SystemDock.h"

#include "platform/Backends.h"
#include "platform/real/AbsentSystemDock.h"
#include "platform/sim/SimSystemDock.h"

namespace {
using SystemDockBackends = Backends<SystemDock, SimSystemDock, makeBackend<AbsentSystemDock>>;
} // namespace

SystemDock& systemDock()
{
    return SystemDockBackends::get();
}

SimSystemDock& simSystemDock()
{
    return SystemDockBackends::sim();
}

void installSystemDock(std::unique_ptr<SystemDock> backend)
{
    SystemDockBackends::install(std::move(backend));
}
