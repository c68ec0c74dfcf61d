#pragma once

#include "voice/VoiceMode.h"

#include <QList>
#include <QString>

#include <optional>

class Model;
struct Row;

// The "voice" page: sessions from the panel, the permissions, the clean-up mode,
// language and hot-key modifier, the speech model, the dictionary, the profile of
// the application that was in front and the last undelivered dictation.
namespace VoicePage {

// The page's rows, filtered by the panel's query (Model.voiceRows).
QList<Row> rows(Model& model);
// Opens the dictionary editor on the input page.
void editWords(Model& model);
// The dictionary an editor text gives; none when a line is refused (not
// "spoken = written", a side empty or longer than 80 characters, more than 200 rules).
std::optional<VoiceWords> parseWords(const QString& text);
// The name of a dictation mode on the page ("Diktieren", "Text verbessern", …).
QString modeName(VoiceMode mode);

} // namespace VoicePage
