#pragma once

#include <QList>
#include <QString>

// A window the time tracker can follow.
struct TrackWindow {
    QString name;
    quint32 id = 0;
    // The windows on screen that the tracker can follow.
    static QList<TrackWindow> list(bool frontOnly);
};
