#pragma once

#include "panel/ViewNames.h"

// The views of the conversation page that other folders name.
namespace agents {
// The conversation page, the view of the route "Chat".
inline const QString conversationView = declareView("ConversationView");
// Dictation's buttons in the page's input box, while the "voice" plug-in is on.
inline const QString voiceChatControls = declareView("VoiceChatControls");
} // namespace agents
