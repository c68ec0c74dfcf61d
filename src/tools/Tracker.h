#pragma once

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
struct TrackPeriod {
    QString label;
    QDateTime start;
    qint64 seconds = 0;
};

// The time tracker. Reads its history ("timeHistory") when created.
class Tracker {
public:
    explicit Tracker(Defaults& store);
    virtual ~Tracker() = default;

    std::optional<QDateTime> start;
    qint64 seconds = 0;
    bool paused = false;
    bool counting = false;
    std::optional<TrackWindow> target;
    QList<TrackPeriod> history;
    std::function<void()> changed;

    void begin(std::optional<TrackWindow> window, bool automatic);
    virtual void finish();
    void clear();
    static QString display(qint64 seconds);
    // The start page's rows of "/track text" (Model.trackRows).
    virtual QList<Row> rows(Model& model, const QString& text);

private:
    void notify();
    Defaults& store_;
};
