#include "base/OperationQueue.h"

#include <algorithm>

OperationQueue::OperationQueue(QString label)
    : queue_(std::move(label))
{
}

OperationQueue::~OperationQueue()
{
    cancelAll();
}

void OperationQueue::add(std::function<void(const Cancelled& cancelled)> work)
{
    auto operation = std::make_shared<Operation>();
    {
        std::lock_guard lock(mutex_);
        std::erase_if(live_, [](const auto& op) { return op->finished.load(); });
        live_.push_back(operation);
    }
    ++added_;
    // The queued work holds the operation only weakly: once it is cancelled and
    // forgotten, a search that polls finds it gone.
    std::weak_ptr<Operation> weak = operation;
    queue_.async([weak, work = std::move(work)] {
        auto op = weak.lock();
        if (!op || op->cancelled)
            return;
        op.reset();
        const Cancelled cancelled = [weak] {
            auto current = weak.lock();
            return !current || current->cancelled.load();
        };
        work(cancelled);
        if (auto done = weak.lock())
            done->finished = true;
    });
}

void OperationQueue::cancelAll()
{
    std::lock_guard lock(mutex_);
    for (auto& op : live_)
        op->cancelled = true;
    live_.clear();
    queue_.cancelPending();
}

void OperationQueue::waitUntilIdle()
{
    queue_.drain();
}
