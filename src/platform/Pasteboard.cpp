#include "platform/Pasteboard.h"

#include "platform/Backends.h"
#include "platform/real/QtPasteboard.h"
#include "platform/sim/SimPasteboard.h"

namespace {
using PasteboardBackends = Backends<Pasteboard, SimPasteboard, makeBackend<QtPasteboard>>;
} // namespace

Pasteboard& pasteboard()
{
    return PasteboardBackends::get();
}

SimPasteboard& simPasteboard()
{
    return PasteboardBackends::sim();
}

void installPasteboard(std::unique_ptr<Pasteboard> backend)
{
    PasteboardBackends::install(std::move(backend));
}
