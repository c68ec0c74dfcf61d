#include "platform/real/SecretServiceKeychain.h"

#include "base/Modules.h"
#include "platform/real/SecretStore.h"

Keychain* SecretServiceKeychain::store()
{
    // The keychain is used from background work too.
    const std::lock_guard<std::mutex> hold(lock_);
    if (!store_)
        if (SecretStoreEntry* make = moduleFunction<SecretStoreEntry>(keychainModule, keychainEntry))
            store_.reset(make());
    return store_.get();
}

int SecretServiceKeychain::copy(const QString& service, const QString& account, std::optional<QByteArray>& data)
{
    data.reset();
    Keychain* secrets = store();
    return secrets ? secrets->copy(service, account, data) : notAvailable;
}

int SecretServiceKeychain::update(const QString& service, const QString& account, const QByteArray& data)
{
    Keychain* secrets = store();
    return secrets ? secrets->update(service, account, data) : notAvailable;
}

int SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    Keychain* secrets = store();
    return secrets ? secrets->add(service, account, data) : notAvailable;
}

int SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    Keychain* secrets = store();
    return secrets ? secrets->remove(service, account) : notAvailable;
}
