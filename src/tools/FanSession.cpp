#include "tools/FanSession.h"

#include "panel/Probe.h"

void FanSession::refresh(Model&) { probe::note(QStringLiteral("FanSession.refresh")); }

void FanSession::stop()
{
    probe::note(QStringLiteral("FanSession.stop"));
    boosting = false;
}

void KeyboardCleaner::stop()
{
    probe::note(QStringLiteral("KeyboardCleaner.stop"));
    active = false;
}
