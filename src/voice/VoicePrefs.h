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

// The hot keys use Control-Option (Super-Alt) instead of Option (Alt).
inline const Setting<bool> voiceControl { QStringLiteral("voiceControl"), false };
// The language of dictation and read-aloud, a locale identifier.
inline const Setting<QString> voiceLanguage { QStringLiteral("voiceLanguage"), QStringLiteral("de_DE") };
// The user dictionary is not applied.
inline const Setting<bool> voiceRaw { QStringLiteral("voiceRaw"), false };
// The user dictionary: lower-case spoken form to written form (VoiceController::words
// reads it, with the built-in rules while the key holds no such map).
inline const Setting<QMap<QString, QString>> voiceWords { QStringLiteral("voiceWords") };
// Per application (its desktop id): the raw value of its dictation mode, 1 to 4
// (VoiceController::profiles reads it).
inline const Setting<QJsonValue> voiceApps { QStringLiteral("voiceApps") };

} // namespace VoicePrefs
