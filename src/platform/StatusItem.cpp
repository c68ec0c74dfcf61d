#include "platform/StatusItem.h"

#include "platform/Backends.h"
#include "platform/real/TrayStatusItem.h"
#include "platform/sim/SimStatusItem.h"

namespace {
using StatusItemBackends = Backends<StatusItem, SimStatusItem, makeBackend<TrayStatusItem>>;
} // namespace

StatusItem& statusItem()
{
    return StatusItemBackends::get();
}

SimStatusItem& simStatusItem()
{
    return StatusItemBackends::sim();
}

void installStatusItem(std::unique_ptr<StatusItem> backend)
{
    StatusItemBackends::install(std::move(backend));
}
