#pragma once

#include <QString>

class Model;

// Where a dictated text lands in the panel: the voice preview on the input page,
// the draft of the selected conversation, or a fresh conversation that asks for
// the AI rewrite. Nothing here sends a text anywhere. Main thread.
namespace VoiceDrafts {

// The instruction put in front of a dictation for the AI rewrite.
extern const QString rewriteInstruction;

// Shows the text on the input page for review; `choose` asks to pick a chat.
void preview(Model& model, const QString& text, bool choose);
// Appends the text to the selected conversation's draft when no reply runs
// there, else shows the preview with the hint to choose.
void append(Model& model, const QString& text);
// Opens a fresh conversation of the shown conversation's profile whose draft is
// the rewrite instruction followed by the text.
void improve(Model& model, const QString& text);

} // namespace VoiceDrafts
