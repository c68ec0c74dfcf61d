#pragma once

#include "tools/api/TrackWindow.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

// One finished timing.
struct TrackPeriod {
    QString label;
    QDateTime start;
    qint64 seconds = 0;
};

// The time tracker. Reads its history ("timeHistory") when created.
class Tracker {
public:
    explicit Tracker(Defaults& store);

    std::optional<QDateTime> start;
    qint64 seconds = 0;
    bool paused = false;
    bool counting = false;
    std::optional<TrackWindow> target;
    QList<TrackPeriod> history;
    std::function<void()> changed;

    void begin(std::optional<TrackWindow> window, bool automatic);
    void finish();
    void clear();
    static QString display(qint64 seconds);

private:
    void notify();
    Defaults& store_;
};
