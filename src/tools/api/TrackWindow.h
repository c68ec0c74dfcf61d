#pragma once

#include <QList>
#include <QString>

// A window the time tracker can follow: its owner's process, its window number and
// the name shown for it ("Terminal – ~/projekt").
struct TrackWindow {
    qint32 pid = 0;
    quint32 id = 0;
    QString name;

    bool operator==(const TrackWindow&) const = default;

    // The ordinary windows of other regular applications on screen, front to back;
    // with `frontOnly` at most one: the front window of the frontmost application.
    static QList<TrackWindow> list(bool frontOnly);
};
