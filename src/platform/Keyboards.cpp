#include "platform/Keyboards.h"

#include "platform/Backends.h"
#include "platform/real/X11Keyboards.h"
#include "platform/sim/SimKeyboards.h"

namespace {
using KeyboardBackends = Backends<Keyboards, SimKeyboards, makeBackend<X11Keyboards>>;
} // namespace

Keyboards& keyboards()
{
    return KeyboardBackends::get();
}

SimKeyboards& simKeyboards()
{
    return KeyboardBackends::sim();
}

void installKeyboards(std::unique_ptr<Keyboards> backend)
{
    KeyboardBackends::install(std::move(backend));
}
