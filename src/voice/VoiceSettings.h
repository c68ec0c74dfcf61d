#pragma once

#include <QString>
#include <QStringList>

// The processing of a dictated text.
namespace VoiceSettings {
// The choices, in order, and the one in effect: the stored "voiceProcessing",
// "Clean" when it is missing or names no choice.
QStringList choices();
QString processing();
} // namespace VoiceSettings
