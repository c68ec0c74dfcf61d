#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// A handle to a scheduled piece of work. Copies share the same timer; cancel() stops
// it for every copy. A default handle refers to nothing.
class TimerHandle {
public:
    struct State {
        bool cancelled = false;
        bool fired = false;
        std::function<void()> cancelHook;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }

    void cancel();
    // Still going to fire (once-timers) or still repeating.
    bool active() const;

private:
    std::shared_ptr<State> state_;
};

// Every delay, debounce, time-out and repeating timer goes through the clock, so
// tests can replace it with ManualClock and step time exactly.
//
// `context` ties the work to an object: when it is destroyed the work is dropped.
// The work always runs on the main thread.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds.
    virtual double now() const = 0;
    virtual TimerHandle after(double seconds, QObject* context, std::function<void()> work) = 0;
    virtual TimerHandle every(double seconds, QObject* context, std::function<void()> work, double tolerance = 0) = 0;
};

// (Named appClock because C already has a global clock().)
Clock& appClock();
// Installs another clock (tests); nullptr returns to the real one.
void setClock(Clock* replacement);

class ManualClock : public Clock {
public:
    double now() const override { return now_; }
    TimerHandle after(double seconds, QObject* context, std::function<void()> work) override;
    TimerHandle every(double seconds, QObject* context, std::function<void()> work, double tolerance = 0) override;

    // Moves time forward and runs, in time order, everything that falls due,
    // including work scheduled by work that ran.
    void advance(double seconds);
    // Number of timers that are still waiting.
    int pending() const;

private:
    struct Entry {
        double due;
        double interval; // 0 for once-timers
        quint64 order;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> work;
        std::shared_ptr<TimerHandle::State> state;
    };
    double now_ = 0;
    quint64 counter_ = 0;
    std::vector<Entry> entries_;
};
