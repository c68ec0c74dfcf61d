#include "base/Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

void TimerHandle::cancel()
{
    if (!state_ || state_->cancelled)
        return;
    state_->cancelled = true;
    if (state_->cancelHook)
        std::exchange(state_->cancelHook, nullptr)();
}

bool TimerHandle::active() const
{
    return state_ && !state_->cancelled && !state_->fired;
}

namespace {
class QtClock final : public Clock {
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    TimerHandle after(double seconds, QObject* context, std::function<void()> work) override
    {
        return schedule(seconds, context, std::move(work), false, 0);
    }

    TimerHandle every(double seconds, QObject* context, std::function<void()> work, double tolerance) override
    {
        return schedule(seconds, context, std::move(work), true, tolerance);
    }

private:
    TimerHandle schedule(double seconds, QObject* context, std::function<void()> work, bool repeat, double tolerance)
    {
        auto state = std::make_shared<TimerHandle::State>();
        QObject* owner = context ? context : QCoreApplication::instance();
        const bool hadContext = context != nullptr;
        QPointer<QObject> guard(owner);
        auto create = [state, guard, hadContext, seconds, repeat, tolerance, work = std::move(work)]() mutable {
            if (state->cancelled || (hadContext && !guard))
                return;
            auto* timer = new QTimer(guard.data());
            timer->setSingleShot(!repeat);
            // A generous tolerance lets the system coalesce the wake-up.
            timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
            const double ms = std::clamp(seconds * 1000.0, 0.0, 2147483647.0);
            timer->setInterval(static_cast<int>(ms));
            QPointer<QTimer> timerGuard(timer);
            state->cancelHook = [timerGuard]() {
                if (timerGuard)
                    timerGuard->deleteLater();
            };
            QObject::connect(timer, &QTimer::timeout, timer, [state, timer, repeat, work]() {
                if (state->cancelled)
                    return;
                if (!repeat) {
                    state->fired = true;
                    timer->deleteLater();
                }
                work();
            });
            timer->start();
        };
        if (!owner)
            return TimerHandle(state);
        if (QThread::currentThread() == owner->thread())
            create();
        else
            QMetaObject::invokeMethod(owner, std::move(create), Qt::QueuedConnection);
        return TimerHandle(state);
    }
};

QtClock& qtClock()
{
    static QtClock instance;
    return instance;
}
std::atomic<Clock*> current { nullptr };
} // namespace

Clock& appClock()
{
    Clock* replacement = current.load();
    return replacement ? *replacement : qtClock();
}

void setClock(Clock* replacement)
{
    current.store(replacement);
}

TimerHandle ManualClock::after(double seconds, QObject* context, std::function<void()> work)
{
    auto state = std::make_shared<TimerHandle::State>();
    entries_.push_back(
        { now_ + std::max(0.0, seconds), 0, counter_++, context, context != nullptr, std::move(work), state });
    return TimerHandle(state);
}

TimerHandle ManualClock::every(double seconds, QObject* context, std::function<void()> work, double)
{
    auto state = std::make_shared<TimerHandle::State>();
    const double interval = std::max(seconds, 1e-6);
    entries_.push_back({ now_ + interval, interval, counter_++, context, context != nullptr, std::move(work), state });
    return TimerHandle(state);
}

void ManualClock::advance(double seconds)
{
    // A tiny allowance so that 0.085 after 0.085 counts as due despite rounding.
    const double target = now_ + seconds + 1e-9;
    for (;;) {
        std::erase_if(entries_, [](const Entry& e) { return e.state->cancelled || (e.hasContext && !e.context); });
        auto next = std::min_element(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == entries_.end() || next->due > target)
            break;
        now_ = std::max(now_, next->due);
        std::function<void()> work = next->work;
        if (next->interval > 0) {
            next->due += next->interval;
            next->order = counter_++;
        } else {
            next->state->fired = true;
            entries_.erase(next);
        }
        work();
    }
    now_ = std::max(now_, target - 1e-9);
}

int ManualClock::pending() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
        [](const Entry& e) { return !e.state->cancelled && !(e.hasContext && !e.context); }));
}
