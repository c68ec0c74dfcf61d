#include "platform/HotKeys.h"

#include "platform/Backends.h"
#include "platform/real/X11HotKeys.h"
#include "platform/sim/SimHotKeys.h"

namespace {
// Without an X display no combination can be grabbed: every registration then
// fails, and the program says so instead of naming a dead shortcut.
using HotKeyBackends = Backends<HotKeys, SimHotKeys, makeBackend<X11HotKeys>>;
} // namespace

HotKeys& hotKeys()
{
    return HotKeyBackends::get();
}

SimHotKeys& simHotKeys()
{
    return HotKeyBackends::sim();
}

void installHotKeys(std::unique_ptr<HotKeys> backend)
{
    HotKeyBackends::install(std::move(backend));
}
