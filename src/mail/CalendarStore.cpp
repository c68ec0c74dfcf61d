#include "mail/CalendarStore.h"

#include "panel/Model.h"

#include <QDateTime>

#include <algorithm>

CalendarStore::CalendarStore() = default;

bool CalendarStore::requestAccess()
{
    return access;
}

void CalendarStore::refresh(Model& model, bool ask, bool localOnly)
{
    if (ask && !requestAccess()) {
        model.settingsError = QStringLiteral("Kalenderzugriff unter Datenschutz & Sicherheit erlauben.");
        return;
    }
    if (!localOnly)
        model.lastCalendar = QDateTime::currentDateTime();
    model.localEvents = events;
    const QDateTime now = QDateTime::currentDateTime();
    QList<Meeting> upcoming;
    for (const Meeting& meeting : model.localEvents)
        if (meeting.end > now && meeting.start < now.addDays(7))
            upcoming.append(meeting);
    std::stable_sort(upcoming.begin(), upcoming.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    model.meetings = upcoming;
}

void CalendarStore::refreshIfNeeded(Model& model)
{
    if (!model.lastCalendar.isValid() || model.lastCalendar.secsTo(QDateTime::currentDateTime()) > 110)
        refresh(model, false, false);
}
