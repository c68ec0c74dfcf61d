#pragma once

#include "base/Queues.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A queue of cancellable operations that runs one at a time on a thread of its
// own. Each operation gets its cancel check; cancelAll() drops the queued ones
// and marks the running one cancelled, which it notices when it next polls.
class OperationQueue {
public:
    using Cancelled = std::function<bool()>;

    explicit OperationQueue(QString label);
    ~OperationQueue();

    void add(std::function<void(const Cancelled& cancelled)> work);
    void cancelAll();
    // Blocks until every operation added so far has run or been dropped.
    void waitUntilIdle();
    // How many operations were ever added.
    int added() const { return added_.load(); }
    const QString& label() const { return queue_.label(); }

private:
    struct Operation {
        std::atomic<bool> cancelled { false };
        std::atomic<bool> finished { false };
    };

    std::mutex mutex_;
    std::vector<std::shared_ptr<Operation>> live_;
    std::atomic<int> added_ { 0 };
    SerialQueue queue_;
};
