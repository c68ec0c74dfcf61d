#include "tools/Tracker.h"

#include "base/Defaults.h"
#include "panel/Model.h"
#include "tools/ToolPrefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

Tracker::Tracker(Defaults& store)
    : store_(store)
{
    const QJsonValue raw = ToolPrefs::timeHistory.value(store_);
    QJsonArray items;
    if (raw.isArray())
        items = raw.toArray();
    else if (raw.isString())
        items = QJsonDocument::fromJson(raw.toString().toUtf8()).array();
    for (const auto& item : items) {
        const QJsonObject object = item.toObject();
        TrackPeriod period;
        period.label = object.value(QStringLiteral("label")).toString();
        period.start = QDateTime::fromString(object.value(QStringLiteral("start")).toString(), Qt::ISODate);
        period.seconds = object.value(QStringLiteral("seconds")).toInteger();
        history.append(period);
        if (history.size() == 100)
            break;
    }
}

void Tracker::notify()
{
    if (changed)
        changed();
}

void Tracker::begin(std::optional<TrackWindow> window, bool)
{
    start = QDateTime::currentDateTime();
    seconds = 0;
    paused = false;
    counting = true;
    target = std::move(window);
    notify();
}

void Tracker::finish()
{
    if (start) {
        TrackPeriod period;
        period.label = target ? target->name : QStringLiteral("Timer");
        period.start = *start;
        period.seconds = seconds;
        history.prepend(period);
        while (history.size() > 100)
            history.removeLast();
    }
    start.reset();
    counting = false;
    paused = false;
    target.reset();
    notify();
}

void Tracker::clear()
{
    history.clear();
    if (ToolPrefs::timeHistory.present(store_)) {
        ToolPrefs::timeHistory.remove(store_);
        notify();
    }
}

QString Tracker::display(qint64 total)
{
    return QString::asprintf("%02lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
}

QList<Row> Tracker::rows(Model&, const QString&)
{
    return {};
}
