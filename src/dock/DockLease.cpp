#include "dock/DockLease.h"

#include "base/Probe.h"

void DockLease::restore(bool restartNow)
{
    probe::note(restartNow ? QStringLiteral("DockLease.restore now") : QStringLiteral("DockLease.restore"));
}
