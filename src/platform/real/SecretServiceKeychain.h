#pragma once

#include "platform/Keychain.h"

// Generic passwords in the Secret Service (GNOME Keyring, KWallet) through libsecret.
// Items carry the attributes "service" and "account"; values are stored as text.
class SecretServiceKeychain : public Keychain {
public:
    int copy(const QString& service, const QString& account, std::optional<QByteArray>& data) override;
    int update(const QString& service, const QString& account, const QByteArray& data) override;
    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int remove(const QString& service, const QString& account) override;
};
