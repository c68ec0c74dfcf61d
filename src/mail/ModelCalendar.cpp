// The panel model's calendar operations, at their least until the calendar lands.
#include "panel/Model.h"

#include "base/Probe.h"
#include "mail/CalendarStore.h"
#include "panel/AppShell.h"
#include "platform/Workspace.h"

void Model::refreshCalendar(bool ask, bool localOnly)
{
    probe::note(QStringLiteral("Model.refreshCalendar%1%2")
                    .arg(ask ? QStringLiteral(" ask") : QString(), localOnly ? QStringLiteral(" local") : QString()));
    if (ask && !events->requestAccess()) {
        settingsError = QStringLiteral("Kalenderzugriff unter Datenschutz & Sicherheit erlauben.");
        return;
    }
    if (!localOnly)
        lastCalendar = QDateTime::currentDateTime();
    localEvents = events->events;
    const QDateTime now = QDateTime::currentDateTime();
    QList<Meeting> upcoming;
    for (const Meeting& meeting : localEvents)
        if (meeting.end > now && meeting.start < now.addDays(7))
            upcoming.append(meeting);
    std::stable_sort(upcoming.begin(), upcoming.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    meetings = upcoming;
}

void Model::refreshIfNeeded()
{
    probe::note(QStringLiteral("Model.refreshIfNeeded"));
    if (!lastCalendar.isValid() || lastCalendar.secsTo(QDateTime::currentDateTime()) > 110)
        refreshCalendar(false, false);
}

void Model::openMeeting(const Meeting& meeting)
{
    probe::note(QStringLiteral("Model.openMeeting ") + meeting.identifier);
    appShell().hide();
    if (meeting.url && isWebLink(*meeting.url))
        workspace().openUrl(*meeting.url);
}
