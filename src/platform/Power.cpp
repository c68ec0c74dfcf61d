#include "platform/Power.h"

#include "platform/Backends.h"
#include "platform/real/DBusPower.h"
#include "platform/sim/SimPower.h"

namespace {
using PowerBackends = Backends<Power, SimPower, makeBackend<DBusPower>>;
} // namespace

Power& power()
{
    return PowerBackends::get();
}

SimPower& simPower()
{
    return PowerBackends::sim();
}

void installPower(std::unique_ptr<Power> backend)
{
    PowerBackends::install(std::move(backend));
}
