#include "platform/Keychain.h"

#include "platform/Backends.h"
#include "platform/real/SecretServiceKeychain.h"
#include "platform/sim/SimKeychain.h"

namespace {
using KeychainBackends = Backends<Keychain, SimKeychain, makeBackend<SecretServiceKeychain>>;
} // namespace

Keychain& keychain()
{
    return KeychainBackends::get();
}

SimKeychain& simKeychain()
{
    return KeychainBackends::sim();
}

void installKeychain(std::unique_ptr<Keychain> backend)
{
    KeychainBackends::install(std::move(backend));
}
