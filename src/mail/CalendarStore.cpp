#include "mail/CalendarStore.h"

#include "panel/Probe.h"

CalendarStore::CalendarStore() { probe::note(QStringLiteral("CalendarStore")); }

bool CalendarStore::requestAccess() { return access; }
