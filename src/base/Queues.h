#pragma once

#include "base/Failure.h"

#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// Runs work on the main (GUI) thread, after the current event has been handled.
void onMain(std::function<void()> work);
// Runs work on the shared pool of background threads.
void background(std::function<void()> work);
// True on the main thread.
bool isMainThread();

// Held while background work waits for something outside the program (a child
// process): the shared pool starts another thread in the waiting one's place, so
// children that never end cannot keep the rest of the background work from
// starting. Does nothing outside the pool's threads.
class BlockingWait {
public:
    BlockingWait();
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

private:
    bool released_ = false;
};

// What a piece of background work came to: its value, or the failure's text.
template <class T> struct Outcome {
    std::optional<T> value;
    QString failure;
};

// Runs `work`, turning what it throws into the outcome's failure text.
template <class Work> auto attempt(Work& work) -> Outcome<std::invoke_result_t<Work&>>
{
    Outcome<std::invoke_result_t<Work&>> outcome;
    try {
        outcome.value.emplace(work());
    } catch (const std::exception& thrown) {
        outcome.failure = errorText(thrown);
    }
    return outcome;
}

// Runs `work` on the shared pool and hands its outcome to `apply` on the main
// thread, as long as `owner` still exists then. Whoever needs more (the page
// that asked is still shown, the search is still the current one) checks it in
// `apply`.
template <class Owner, class Work, class Apply> void inBackground(Owner* owner, Work work, Apply apply)
{
    QPointer<Owner> weak(owner);
    background([weak, work = std::move(work), apply = std::move(apply)]() mutable {
        auto outcome = attempt(work);
        onMain([weak, apply, outcome = std::move(outcome)]() mutable {
            if (weak)
                apply(*weak, std::move(outcome));
        });
    });
}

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
