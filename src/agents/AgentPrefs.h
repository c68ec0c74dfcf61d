#pragma once

#include "base/Setting.h"

// The settings of the agents, each key once with its type and default.
namespace AgentPrefs {

// true: the conversations are kept in the history file between runs.
inline const Setting<bool> rememberConversations { QStringLiteral("rememberConversations"), false };
// Where a question chosen in the dock is answered: true in Quarn itself, false on
// the conversation page.
inline const Setting<bool> quarnReplyExternal { QStringLiteral("quarnReplyExternal"), false };
// An "off" flag: true keeps the dock from showing Quarn questions.
inline const Setting<bool> mute { QStringLiteral("mute"), false };
// The application id of Quarn itself, which bringing a session forward activates
// (a bundle identifier, or the desktop id on Linux).
inline const Setting<QString> quarnBundleID { QStringLiteral("quarnBundleID"), QStringLiteral("quarn.desktop") };

} // namespace AgentPrefs
