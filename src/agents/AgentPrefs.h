#pragma once

#include "base/Setting.h"

// The settings of the agents, each key once with its type and default.
namespace AgentPrefs {

// true: the conversations are kept in the history file between runs.
inline const Setting<bool> rememberConversations { QStringLiteral("rememberConversations"), false,
    { .label = QStringLiteral("CLI-Verlauf und Entwürfe lokal behalten") } };
// Where a question chosen in the dock is answered: true in Quarn itself, false on
// the conversation page.
inline const Setting<bool> quarnReplyExternal { QStringLiteral("quarnReplyExternal"), false,
    { .label = QStringLiteral("Direkt antworten"),
        .choices = { { QStringLiteral("Delvane"), false }, { QStringLiteral("Quarn"), true } } } };
// An "off" flag: true keeps the dock from showing Quarn questions.
inline const Setting<bool> mute { QStringLiteral("mute"), false,
    { .label = QStringLiteral("Quarn · Rückfragen im Dock"), .shownInverted = true } };
// The application id of Quarn itself, which bringing a session forward activates
// (a bundle identifier, or the desktop id on Linux).
inline const Setting<QString> quarnBundleID { QStringLiteral("quarnBundleID"), QStringLiteral("quarn.desktop") };

} // namespace AgentPrefs
