#include "platform/FileChooser.h"

#include "platform/Platform.h"
#include "platform/real/DialogFileChooser.h"

namespace {
ServiceSlot<FileChooser>& slot()
{
    static ServiceSlot<FileChooser> instance([](Backend backend) -> std::unique_ptr<FileChooser> {
        if (backend == Backend::Real)
            return std::make_unique<DialogFileChooser>();
        return std::make_unique<SimFileChooser>();
    });
    return instance;
}
} // namespace

FileChooser& fileChooser() { return slot().get(); }

SimFileChooser& simFileChooser()
{
    if (auto* sim = dynamic_cast<SimFileChooser*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimFileChooser>();
    SimFileChooser& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
