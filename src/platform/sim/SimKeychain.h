#pragma once

#include "platform/Keychain.h"

#include <map>
#include <mutex>
#include <utility>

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

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimKeychain& simKeychain();
