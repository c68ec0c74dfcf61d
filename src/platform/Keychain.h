#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

// Generic-password items (service, account -> value), with the status codes of
// the keychain: 0 success, and the negative codes below.
class Keychain {
public:
    static constexpr int success = 0;
    static constexpr int itemNotFound = -25300;
    static constexpr int userCanceled = -128;
    static constexpr int authFailed = -25293;
    static constexpr int interactionNotAllowed = -25308;
    static constexpr int notAvailable = -25291;   // no keychain service reachable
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

// The in-memory keychain of tests and the self-check. Statuses can be injected per
// operation, and a "cancel" makes reads answer as if the user declined the prompt.
class SimKeychain : public Keychain {
public:
    enum class Operation { Copy, Update, Add, Remove };

    int copy(const QString& service, const QString& account, std::optional<QByteArray>& data) override;
    int update(const QString& service, const QString& account, const QByteArray& data) override;
    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int remove(const QString& service, const QString& account) override;

    // The next calls of `operation` answer `status` without touching the items.
    void failNext(Operation operation, int status, int times = 1);
    // Reads answer userCanceled while set.
    void setCancelReads(bool cancel);
    // Makes reads succeed without value data.
    void setCopyWithoutData(bool on);
    int itemCount() const;

private:
    std::optional<int> injected(Operation operation);

    mutable std::mutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    std::map<Operation, std::pair<int, int>> failures_;
    bool cancelReads_ = false;
    bool copyWithoutData_ = false;
};

// Installed by tests; the platform then serves this instance until reset.
SimKeychain& simKeychain();
