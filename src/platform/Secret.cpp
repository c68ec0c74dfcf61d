#include "platform/Secret.h"

#include "base/Failure.h"
#include "platform/Keychain.h"

QString secret(const QString& account, const std::optional<QString>& value)
{
    const QString service = QString::fromLatin1(secretService);
    Keychain& store = keychain();

    if (!value) {
        std::optional<QByteArray> data;
        const int status = store.copy(service, account, data);
        if (status == Keychain::success && data)
            return QString::fromUtf8(*data);
        if (status == Keychain::itemNotFound)
            return {};
        if (status == Keychain::userCanceled || status == Keychain::authFailed
            || status == Keychain::interactionNotAllowed)
            throw Failure(QStringLiteral("Zugriff auf den Schlüsselbund abgelehnt"));
        throw Failure(QStringLiteral("Kein Zugriff auf den Schlüsselbund (%1)").arg(status));
    }

    if (value->isEmpty()) {
        store.remove(service, account);
        return {};
    }

    // The keychain layer below takes text up to its first NUL character: the rest
    // would be lost without a word, and a shorter secret stored as if complete.
    if (value->contains(QChar(0)))
        throw Failure(QStringLiteral("Der Wert enthält ein Nullzeichen und wird nicht im Schlüsselbund gespeichert."));

    const QByteArray bytes = value->toUtf8();
    int status = store.update(service, account, bytes);
    if (status == Keychain::itemNotFound)
        status = store.add(service, account, bytes);
    if (status != Keychain::success)
        throw Failure(QStringLiteral("Schlüsselbund-Fehler %1").arg(status));
    return {};
}
