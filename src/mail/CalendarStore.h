#pragma once

#include "mail/api/Meeting.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class Model;

// The calendar of the panel model: the .ics files of the calendar folder, read
// with their recurrences expanded. Access means the folder can be read. changed()
// is its change notification (a file or folder of it changed), on the main thread.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    CalendarStore();

    // The wall clock of the calendar; tests set it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // The configured folder, and whether it can be read.
    static QString folder();
    static bool access();

    // Model.refreshCalendar: with ask, switches the calendar on when the folder
    // can be read (else says why); reads the shown calendars' events of the next
    // seven days into `localEvents` and merges them. localOnly keeps lastCalendar.
    virtual void refresh(Model& model, bool ask, bool localOnly);
    // Model.mergeCalendar: `meetings` and `calendarText` from `localEvents`.
    void merge(Model& model);
    // Shows or hides one calendar, stores the hidden set and reads again.
    void toggle(Model& model, const QString& identifier);
    // Model.refreshIfNeeded: reads again when the last full read is more than
    // 110 s old, else merges again when a listed meeting has ended.
    virtual void refreshIfNeeded(Model& model);
    // Model.openMeeting: hides the panel, opens the video link (web links only),
    // else the event's calendar file, else the calendar folder.
    static void openMeeting(Model& model, const Meeting& meeting);

    // The first video-meeting link in `text` (Meet, Zoom, Teams, Webex; https only).
    static std::optional<QUrl> videoLink(const QString& text);
    // The merge: upcoming meetings of the next seven days, duplicates joined,
    // in start order.
    static QList<Meeting> merged(const QList<Meeting>& events, const QDateTime& now);

    // The calendar file of each event read last, by its event link.
    QHash<QUrl, QString> files;

Q_SIGNALS:
    void changed();

private:
    void watch(const QStringList& paths);
    QFileSystemWatcher watcher_;
};
