#include "platform/FileChooser.h"

#include "platform/Backends.h"
#include "platform/real/DialogFileChooser.h"
#include "platform/sim/SimFileChooser.h"

namespace {
using FileChooserBackends = Backends<FileChooser, SimFileChooser, makeBackend<DialogFileChooser>>;
} // namespace

FileChooser& fileChooser()
{
    return FileChooserBackends::get();
}

SimFileChooser& simFileChooser()
{
    return FileChooserBackends::sim();
}

void installFileChooser(std::unique_ptr<FileChooser> backend)
{
    FileChooserBackends::install(std::move(backend));
}
