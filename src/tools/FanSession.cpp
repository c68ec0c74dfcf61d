#include "tools/FanSession.h"

FanSession::FanSession() = default;
KeyboardCleaner::KeyboardCleaner() = default;

void FanSession::refresh(Model&) { }

void FanSession::stop()
{
    boosting = false;
}

void KeyboardCleaner::stop()
{
    active = false;
}
