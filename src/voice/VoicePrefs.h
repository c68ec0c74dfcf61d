#pragma once

#include "base/Setting.h"

// The settings of dictation, each key once with its type and default.
namespace VoicePrefs {

// How a dictated text is processed: one of VoiceSettings::choices().
inline const Setting<QString> voiceProcessing { QStringLiteral("voiceProcessing"), QStringLiteral("Clean") };

} // namespace VoicePrefs
