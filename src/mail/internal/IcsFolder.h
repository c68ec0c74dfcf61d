#pragma once

#include "mail/api/Meeting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One occurrence of an event of an .ics file, recurrences expanded.
struct IcsOccurrence {
    QString calendar; // the identifier of its calendar
    QString calendarTitle;
    QString uid;
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    bool cancelled = false;
    QString url;
    QString location;
    QString notes;
};

// What one read of the calendar folder found.
struct IcsRead {
    QList<CalendarInfo> calendars; // in file order
    QList<IcsOccurrence> occurrences; // by calendar, in file order, each event's in time order
    QStringList watched; // the folders and files read
    QString problem; // why nothing could be read: the German text
};

// Reads the .ics files of `folder` and of its folders one level down (each such
// folder a source, the files directly in `folder` of the source named after it).
// Keeps the occurrences that overlap [from, to). A file that does not parse is a
// calendar without events. libical is loaded with the first read (the module
// "delvane-calendar"); without it the read finds nothing and says why.
IcsRead readIcsFolder(const QString& folder, const QDateTime& from, const QDateTime& to);

// What the module "delvane-calendar" gives: the read itself.
class IcsReader {
public:
    virtual ~IcsReader() = default;
    virtual IcsRead read(const QString& folder, const QDateTime& from, const QDateTime& to) = 0;
};

// The module's entry: a new reader, owned by the caller.
using IcsReaderEntry = IcsReader*();
constexpr const char* calendarModule = "delvane-calendar";
constexpr const char* calendarEntry = "delvaneIcsReader";
