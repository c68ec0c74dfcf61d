#include "mail/CalendarStore.h"

bool CalendarStore::requestAccess() { return access; }
