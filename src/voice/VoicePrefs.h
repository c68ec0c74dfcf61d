#pragma once

#include "base/Setting.h"

// The settings of dictation, each key once with its type and default.
namespace VoicePrefs {

// How a dictated text is processed: one of its choices (VoiceSettings::processing()
// reads it).
inline const Setting<QString> voiceProcessing { QStringLiteral("voiceProcessing"), QStringLiteral("Clean"),
    { .choices = { { QStringLiteral("Original"), QStringLiteral("Original") },
          { QStringLiteral("Clean"), QStringLiteral("Clean") },
          { QStringLiteral("Smart"), QStringLiteral("Smart") } } } };

} // namespace VoicePrefs
