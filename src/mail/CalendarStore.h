#pragma once

#include "mail/api/Meeting.h"

#include <QList>
#include <QObject>

class Model;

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
    // Reads the events of the coming week into the model (Model.refreshCalendar);
    // with ask, asks for access first.
    virtual void refresh(Model& model, bool ask, bool localOnly);
    // Reads again when the last read is older than 110 s (Model.refreshIfNeeded).
    virtual void refreshIfNeeded(Model& model);
    // Hides the panel and opens the meeting's video link (Model.openMeeting).
    static void openMeeting(Model& model, const Meeting& meeting);

Q_SIGNALS:
    void changed();
};
