#include "platform/Workspace.h"

#include "platform/Backends.h"
#include "platform/real/X11Workspace.h"
#include "platform/sim/SimWorkspace.h"

namespace {
using WorkspaceBackends = Backends<Workspace, SimWorkspace, makeBackend<X11Workspace>>;
} // namespace

Workspace& workspace()
{
    return WorkspaceBackends::get();
}

SimWorkspace& simWorkspace()
{
    return WorkspaceBackends::sim();
}

void installWorkspace(std::unique_ptr<Workspace> backend)
{
    WorkspaceBackends::install(std::move(backend));
}
