#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs work on the main (GUI) thread, after the current event has been handled.
void onMain(std::function<void()> work);
// Runs work on the shared pool of background threads.
void background(std::function<void()> work);
// True on the main thread.
bool isMainThread();

// A queue with one thread of its own that runs its work items one after another,
// in the order they were added. The destructor finishes the items already queued.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    void async(std::function<void()> work);
    // Drops the items that have not started yet.
    void cancelPending();
    // Blocks until every item queued so far has run. Never call it from the queue itself.
    void drain();
    bool isCurrent() const;

private:
    void loop();

    QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> items_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
