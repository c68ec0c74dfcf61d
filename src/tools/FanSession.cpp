#include "tools/FanSession.h"

#include "base/Probe.h"

FanSession::FanSession()
{
    probe::note(QStringLiteral("FanSession"));
}
KeyboardCleaner::KeyboardCleaner()
{
    probe::note(QStringLiteral("KeyboardCleaner"));
}

void FanSession::refresh(Model&)
{
    probe::note(QStringLiteral("FanSession.refresh"));
}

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
