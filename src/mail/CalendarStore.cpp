#include "mail/CalendarStore.h"

#include "base/Probe.h"

CalendarStore::CalendarStore()
{
    probe::note(QStringLiteral("CalendarStore"));
}

bool CalendarStore::requestAccess()
{
    return access;
}
