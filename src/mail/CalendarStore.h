#pragma once

#include "mail/api/Meeting.h"

#include <QList>
#include <QObject>

// The calendar event store of the panel model. changed() is its store-changed
// notification, delivered on the main thread.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    CalendarStore();
    bool access = false;
    QList<CalendarInfo> calendars;
    QList<Meeting> events;

    // Asks for access; true when granted.
    bool requestAccess();

Q_SIGNALS:
    void changed();
};
