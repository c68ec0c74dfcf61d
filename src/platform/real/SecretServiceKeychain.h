#pragma once

#include "platform/Keychain.h"

#include <memory>
#include <mutex>

// Generic passwords in the Secret Service (GNOME Keyring, KWallet) through libsecret.
// Items carry the attributes "service" and "account"; values are stored as text.
// libsecret is loaded with the first call (the module "delvane-keychain");
// without it every call answers notAvailable.
class SecretServiceKeychain : public Keychain {
public:
    int copy(const QString& service, const QString& account, std::optional<QByteArray>& data) override;
    int update(const QString& service, const QString& account, const QByteArray& data) override;
    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int remove(const QString& service, const QString& account) override;

private:
    // The module's keychain, made on first use; nullptr while the module is missing.
    Keychain* store();

    std::mutex lock_;
    std::unique_ptr<Keychain> store_;
};
