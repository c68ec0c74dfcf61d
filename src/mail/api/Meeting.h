#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// One upcoming calendar event. `identifier` is fresh whenever the record is made.
struct Meeting {
    QString identifier;
    QString title;
    QDateTime start;
    QDateTime end;
    QString source; // the calendar's name
    std::optional<QUrl> url; // video-meeting link
    std::optional<QUrl> target; // the event itself ("ical://ekevent/<uid>")

    // "Jetzt · bis HH:mm", "Heute HH:mm", "Morgen HH:mm" or "EEE dd.MM. HH:mm".
    QString time(const QDateTime& now = QDateTime::currentDateTime()) const;
};

// One calendar of the calendar folder: an .ics file, its source the folder it
// lies in.
struct CalendarInfo {
    QString identifier;
    QString title;
    QString source;
    bool operator==(const CalendarInfo&) const = default;
};
