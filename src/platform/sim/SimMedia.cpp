#include "platform/sim/SimMedia.h"

#include "base/Failure.h"

#include <condition_variable>

bool SimMedia::running(const QString& id)
{
    std::lock_guard lock(mutex_);
    return running_.value(id);
}

QByteArray SimMedia::call(const QString& id, const QString& action, double value)
{
    std::unique_lock lock(mutex_);
    calls_.append(id + u' ' + action + u' ' + QString::number(value));
    released_.wait(lock, [&] { return !held_.value(id); });
    const Answer answer = answers_.value(id);
    if (!answer.failure.isEmpty())
        throw Failure(answer.failure);
    return answer.output;
}

std::optional<QByteArray> SimMedia::artwork(const QString& id, const QString&)
{
    QByteArray output;
    {
        std::lock_guard lock(mutex_);
        ++artworkReads_;
        output = artwork_.value(id);
    }
    if (output.isEmpty() || output.size() >= artworkLimit)
        return std::nullopt;
    return rawDataLiteral(output);
}

quint64 SimMedia::observe(const QString& id, std::function<void()> changed)
{
    std::lock_guard lock(mutex_);
    observers_.insert(next_, { id, std::move(changed) });
    return next_++;
}

void SimMedia::forget(quint64 token)
{
    std::lock_guard lock(mutex_);
    observers_.remove(token);
}

void SimMedia::setRunning(const QString& id, bool running)
{
    std::lock_guard lock(mutex_);
    running_[id] = running;
}

void SimMedia::answer(const QString& id, Answer answer)
{
    std::lock_guard lock(mutex_);
    answers_[id] = std::move(answer);
}

void SimMedia::setArtworkOutput(const QString& id, QByteArray output)
{
    std::lock_guard lock(mutex_);
    artwork_[id] = std::move(output);
}

void SimMedia::hold(const QString& id)
{
    std::lock_guard lock(mutex_);
    held_[id] = true;
}

void SimMedia::release(const QString& id)
{
    {
        std::lock_guard lock(mutex_);
        held_[id] = false;
    }
    released_.notify_all();
}

void SimMedia::announce(const QString& id)
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        for (const Observer& observer : observers_)
            if (observer.id == id)
                due.push_back(observer.changed);
    }
    for (auto& changed : due)
        changed();
}

QStringList SimMedia::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int SimMedia::artworkReads() const
{
    std::lock_guard lock(mutex_);
    return artworkReads_;
}

int SimMedia::observers(const QString& id) const
{
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Observer& observer : observers_)
        count += observer.id == id;
    return count;
}
