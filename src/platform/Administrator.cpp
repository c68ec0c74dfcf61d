#include "platform/Administrator.h"

#include "platform/Backends.h"
#include "platform/real/PolkitAdministrator.h"
#include "platform/sim/SimAdministrator.h"

namespace {
using AdministratorBackends = Backends<Administrator, SimAdministrator, makeBackend<PolkitAdministrator>>;
} // namespace

Administrator& administrator()
{
    return AdministratorBackends::get();
}

SimAdministrator& simAdministrator()
{
    return AdministratorBackends::sim();
}

void installAdministrator(std::unique_ptr<Administrator> backend)
{
    AdministratorBackends::install(std::move(backend));
}
