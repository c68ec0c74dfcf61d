#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Generic-password items (service, account -> value), with the status codes of
// the keychain: 0 success, and the negative codes below.
class Keychain {
public:
    static constexpr int success = 0;
    static constexpr int itemNotFound = -25300;
    static constexpr int userCanceled = -128;
    static constexpr int authFailed = -25293;
    static constexpr int interactionNotAllowed = -25308;
    static constexpr int notAvailable = -25291; // no keychain service reachable
    static constexpr int ioError = -36;

    virtual ~Keychain() = default;
    // Copies the value of the matching item. A success without data leaves `data` empty.
    virtual int copy(const QString& service, const QString& account, std::optional<QByteArray>& data) = 0;
    // Replaces the value of a matching item; itemNotFound when there is none.
    virtual int update(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual int add(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual int remove(const QString& service, const QString& account) = 0;
};

Keychain& keychain();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimKeychain.h.
void installKeychain(std::unique_ptr<Keychain> backend);
