#include "mail/CalendarStore.h"

#include "base/Steps.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/Seams.h"
#include "platform/Workspace.h"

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

void CalendarStore::openMeeting(Model&, const Meeting& meeting)
{
    appShell().hide();
    if (meeting.url && isWebLink(*meeting.url))
        workspace().openUrl(*meeting.url);
}

namespace {
const Registration calendarMembers([] {
    Seams::provide<&Model::refreshCalendar>(
        [](Model& m, bool ask, bool localOnly) { m.events->refresh(m, ask, localOnly); });
    Seams::provide<&Model::refreshIfNeeded>([](Model& m) { m.events->refreshIfNeeded(m); });
    Seams::provide<&Model::openMeeting>(&CalendarStore::openMeeting);
});
} // namespace
