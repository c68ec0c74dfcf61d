#include "platform/EventTaps.h"

#include "platform/Backends.h"
#include "platform/real/X11EventTaps.h"
#include "platform/sim/SimEventTaps.h"

namespace {
using EventTapsBackends = Backends<EventTaps, SimEventTaps, makeBackend<X11EventTaps>>;
} // namespace

EventTaps& eventTaps()
{
    return EventTapsBackends::get();
}

SimEventTaps& simEventTaps()
{
    return EventTapsBackends::sim();
}

void installEventTaps(std::unique_ptr<EventTaps> backend)
{
    EventTapsBackends::install(std::move(backend));
}
