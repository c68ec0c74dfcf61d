#pragma once

#include "base/Clock.h"

#include <QObject>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class KeyboardHold;
class Model;
class Panel;
class QuickTools;

// The seconds of the system's uptime clock (it stands still while the machine
// sleeps). Any thread.
using Uptime = std::function<double()>;
double systemUptime();

// What holds the keys while the cleaner locks them.
class CleanerFilter {
public:
    virtual ~CleanerFilter() = default;
    // In force. Any thread.
    virtual bool active() = 0;
    // Lifts the filter. Any thread; the lease calls it once.
    virtual void releaseKeys() = 0;
};

// The lock of every keyboard through the desktop's keyboards: key presses, key
// releases and modifier changes reach no program while it is in force.
class KeyboardFilter : public CleanerFilter {
public:
    // The event types it swallows: key down, key up, modifier change.
    static constexpr std::array<int, 3> types { 10, 11, 12 };
    static constexpr quint64 mask = [] {
        quint64 bits = 0;
        for (int type : types)
            if (type < 64)
                bits |= quint64(1) << type;
        return bits;
    }();

    // Takes the hold; throws Failure with the reason, leaving nothing held.
    KeyboardFilter();
    ~KeyboardFilter() override;

    bool active() override;
    void releaseKeys() override;

private:
    std::unique_ptr<KeyboardHold> hold_;
};

// Holds a filter for a number of seconds, and no longer than 3 seconds after the
// last heartbeat: a timer of its own, on a thread of its own, releases the keys at
// the deadline or when the heartbeats stop, whatever the main thread does.
// Releasing the lease (destroying it) releases the keys too.
class CleanerLease {
public:
    CleanerLease(std::shared_ptr<CleanerFilter> filter, int seconds, double now, Uptime uptime = systemUptime);
    ~CleanerLease();
    CleanerLease(const CleanerLease&) = delete;
    CleanerLease& operator=(const CleanerLease&) = delete;

    // Whether the lease still holds; with a heartbeat the filter must also be in
    // force, and the heartbeat is renewed. An ended lease answers false.
    bool check(double now, bool heartbeat);
    // Ends the lease: the keys are released (once, whoever calls).
    void stop();

    double deadline() const;
    double lastBeat() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The keyboard cleaner: a countdown panel, 2 seconds of preparation, then the lock
// of 30, 60 or 120 seconds. Main thread.
class KeyboardCleaner : public QObject {
    Q_OBJECT
public:
    using FilterFactory = std::function<std::shared_ptr<CleanerFilter>()>;

    KeyboardCleaner();
    ~KeyboardCleaner() override;

    // The dial's number: the seconds until the lock starts, then those left.
    int seconds = 0;
    // From the choice until the filter is in force.
    bool preparing = false;
    int duration = 60;
    // The countdown panel; a session runs exactly while it is set.
    std::unique_ptr<Panel> panel;
    std::unique_ptr<CleanerLease> lease;
    TimerHandle tick;
    double startAt = 0;
    std::vector<QMetaObject::Connection> observers;
    FilterFactory makeFilter;

    // The hub that owns the cleaner, with the panel model the cleaner resets; set
    // by its creation step.
    QuickTools* hub = nullptr;
    // The clock of the preparation, the lock and the lease.
    Uptime uptime = systemUptime;

    // The page's rows: gate, then start (with the desktop's keyboards) or ask for access.
    void present(int seconds);
    // Opens the countdown panel and schedules the lock, with filters from `factory`.
    void begin(int seconds, FilterFactory factory);
    // Ends any session at once.
    virtual void stop();
    void requestAccess();
    // The 0.5 s tick of a session.
    void update();

    static bool validDuration(int seconds) { return seconds == 30 || seconds == 60 || seconds == 120; }

Q_SIGNALS:
    void changed();
    // A session begins: running dictation ends.
    void beginning();

private:
    void setSeconds(int value);
    void endWith(const QString& title, const QString& info);
};
