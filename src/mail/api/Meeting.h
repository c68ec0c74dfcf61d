#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// One upcoming calendar event.
struct Meeting {
    QString identifier;
    QString title;
    QDateTime start;
    QDateTime end;
    QString source; // the calendar's name
    std::optional<QUrl> url; // video-meeting link
    std::optional<QUrl> eventURL; // the event in the calendar application

    // "Jetzt · bis HH:mm", "Heute HH:mm", "Morgen HH:mm" or "EEE dd.MM. HH:mm".
    QString time(const QDateTime& now = QDateTime::currentDateTime()) const;
};

// One calendar of the event store.
struct CalendarInfo {
    QString identifier;
    QString title;
};
