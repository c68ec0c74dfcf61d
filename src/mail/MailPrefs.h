#pragma once

#include "base/Globals.h"
#include "base/Setting.h"

// The settings of mail and the calendar, each key once with its type and default.
// The "Kalender" tab binds the calendar's, the settings of "email" the mail's.
namespace MailPrefs {

// true: the calendar is read (and its changes followed).
inline const Setting<bool> calendar { QStringLiteral("calendar"), false };
inline const Setting<bool> hideWork { QStringLiteral("hideWork"), false };
inline const Setting<bool> ovMute { QStringLiteral("ovMute"), false };
// The folder of .ics files the calendar reads (each file one calendar, each
// folder inside it one account).
inline const Setting<QString> calendarFolder { QStringLiteral("calendarFolder"),
    +[] { return supportFolder() + QStringLiteral("/Kalender"); }, { QStringLiteral("Kalenderordner") } };

// The ids of the selected mail accounts, in the order they were switched on.
inline const Setting<QStringList> mailAccounts { QStringLiteral("mailAccounts") };
// The local mail folder read where no Mail script can run: a Maildir, or a folder
// of one folder per account, each a Maildir or holding an "INBOX" Maildir.
inline const Setting<QString> mailFolder { QStringLiteral("mailFolder"),
    +[] { return home() + QStringLiteral("/Mail"); }, { QStringLiteral("Mail-Ordner (Maildir)") } };

} // namespace MailPrefs
