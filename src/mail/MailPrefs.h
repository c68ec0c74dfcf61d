#pragma once

#include "base/Setting.h"

// The settings of mail and the calendar, each key once with its type and default.
// The "Kalender" tab binds the three of them.
namespace MailPrefs {

// true: the calendar is read (and its changes followed).
inline const Setting<bool> calendar { QStringLiteral("calendar"), false };
inline const Setting<bool> hideWork { QStringLiteral("hideWork"), false };
inline const Setting<bool> ovMute { QStringLiteral("ovMute"), false };

} // namespace MailPrefs
