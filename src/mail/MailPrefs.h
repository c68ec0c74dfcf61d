#pragma once

#include "base/Globals.h"
#include "base/Setting.h"

// The settings of mail and the calendar, each key once with its type and default.
// The "Kalender" tab binds them.
namespace MailPrefs {

// true: the calendar is read (and its changes followed).
inline const Setting<bool> calendar { QStringLiteral("calendar"), false };
inline const Setting<bool> hideWork { QStringLiteral("hideWork"), false };
inline const Setting<bool> ovMute { QStringLiteral("ovMute"), false };
// The folder of .ics files the calendar reads (each file one calendar, each
// folder inside it one account).
inline const Setting<QString> calendarFolder { QStringLiteral("calendarFolder"),
    +[] { return supportFolder() + QStringLiteral("/Kalender"); }, { QStringLiteral("Kalenderordner") } };

} // namespace MailPrefs
