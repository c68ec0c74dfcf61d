#include "platform/Keychain.h"

#include "platform/Platform.h"
#include "platform/real/SecretServiceKeychain.h"

namespace {
ServiceSlot<Keychain>& slot()
{
    static ServiceSlot<Keychain> instance([](Backend backend) -> std::unique_ptr<Keychain> {
        if (backend == Backend::Real)
            return std::make_unique<SecretServiceKeychain>();
        return std::make_unique<SimKeychain>();
    });
    return instance;
}
} // namespace

Keychain& keychain() { return slot().get(); }

SimKeychain& simKeychain()
{
    if (auto* sim = dynamic_cast<SimKeychain*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimKeychain>();
    SimKeychain& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}
