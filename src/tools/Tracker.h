#pragma once

#include "base/Clock.h"
#include "tools/api/TrackWindow.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Defaults;
class Model;
struct Row;

// One finished timing.
struct TimeRecord {
    QString label; // the window's name and " · #" with its number, or "Freier Timer"
    QDateTime start;
    double seconds = 0;
};

// The time tracker: how long one window was the front window of the frontmost
// application, or a free timer. Its history ("timeHistory") is read when it is
// made and written by every finish. Main thread.
class Tracker {
public:
    explicit Tracker(Defaults& store);
    virtual ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    QList<TimeRecord> history; // newest first, at most 100 after each finish
    std::optional<TrackWindow> target;
    std::optional<QDateTime> start; // set exactly while a timing runs
    double seconds = 0;
    bool paused = false;
    bool counting = false;
    // Called when what the clock shows changes.
    std::function<void()> changed;

    // Starts timing the window (none: a free timer); `automatic` samples on a timer
    // of its own. Does nothing while a timing runs.
    void begin(std::optional<TrackWindow> window, bool automatic);
    // One sample at `uptime` (monotonic seconds) with the window in front.
    void sample(double uptime, const std::optional<TrackWindow>& front);
    // One sample from what is in front now.
    void tick();
    // Pauses, or resumes a paused timing.
    void pause();
    // Stops the timing and puts it first in the history.
    virtual void finish();
    void clear();
    // "%02d:%02d:%02d" of the whole seconds; the hours are not wrapped.
    static QString display(double seconds);
    // The tracker page's rows for the filter text (Model.trackRows): the route
    // "track", and "/track text" on the start page.
    virtual QList<Row> rows(Model& model, const QString& text);

private:
    void notify();
    void schedule();
    void save();

    Defaults& store_;
    // The stored history as it was when it could not be read; kept aside before
    // the next finish writes over it.
    std::optional<QByteArray> unreadable_;
    double last_ = 0; // the uptime of the last sample
    bool automatic_ = false;
    TimerHandle alarm_;
};
