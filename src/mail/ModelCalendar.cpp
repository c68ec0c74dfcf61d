// The panel model's calendar operations; the calendar store reads the events.
#include "panel/Model.h"

#include "mail/CalendarStore.h"
#include "panel/AppShell.h"
#include "platform/Workspace.h"

void Model::refreshCalendar(bool ask, bool localOnly)
{
    events->refresh(*this, ask, localOnly);
}

void Model::refreshIfNeeded()
{
    events->refreshIfNeeded(*this);
}

void Model::openMeeting(const Meeting& meeting)
{
    appShell().hide();
    if (meeting.url && isWebLink(*meeting.url))
        workspace().openUrl(*meeting.url);
}
