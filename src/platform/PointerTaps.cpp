#include "platform/PointerTaps.h"

#include "platform/Backends.h"
#include "platform/real/X11PointerTaps.h"
#include "platform/sim/SimPointerTaps.h"

namespace {
using PointerTapsBackends = Backends<PointerTaps, SimPointerTaps, makeBackend<X11PointerTaps>>;
} // namespace

PointerTaps& pointerTaps()
{
    return PointerTapsBackends::get();
}

SimPointerTaps& simPointerTaps()
{
    return PointerTapsBackends::sim();
}

void installPointerTaps(std::unique_ptr<PointerTaps> backend)
{
    PointerTapsBackends::install(std::move(backend));
}
