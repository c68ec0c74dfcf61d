#include "platform/sim/SimKeychain.h"

std::optional<int> SimKeychain::injected(Operation operation)
{
    auto it = failures_.find(operation);
    if (it == failures_.end() || it->second.second <= 0)
        return std::nullopt;
    const int status = it->second.first;
    if (--it->second.second == 0)
        failures_.erase(it);
    return status;
}

int SimKeychain::copy(const QString& service, const QString& account, std::optional<QByteArray>& data)
{
    std::lock_guard lock(mutex_);
    data.reset();
    if (auto status = injected(Operation::Copy))
        return *status;
    if (cancelReads_)
        return userCanceled;
    auto it = items_.find({ service, account });
    if (it == items_.end())
        return itemNotFound;
    if (!copyWithoutData_)
        data = it->second;
    return success;
}

int SimKeychain::update(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    if (auto status = injected(Operation::Update))
        return *status;
    auto it = items_.find({ service, account });
    if (it == items_.end())
        return itemNotFound;
    it->second = data;
    return success;
}

int SimKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    if (auto status = injected(Operation::Add))
        return *status;
    auto [it, inserted] = items_.emplace(std::pair { service, account }, data);
    return inserted ? success : -25299; // duplicate item
}

int SimKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex_);
    if (auto status = injected(Operation::Remove))
        return *status;
    return items_.erase({ service, account }) ? success : itemNotFound;
}

void SimKeychain::failNext(Operation operation, int status, int times)
{
    std::lock_guard lock(mutex_);
    failures_[operation] = { status, times };
}

void SimKeychain::setCancelReads(bool cancel)
{
    std::lock_guard lock(mutex_);
    cancelReads_ = cancel;
}

void SimKeychain::setCopyWithoutData(bool on)
{
    std::lock_guard lock(mutex_);
    copyWithoutData_ = on;
}

int SimKeychain::itemCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}
