#pragma once

#include "voice/VoiceEditor.h"
#include "voice/VoiceTarget.h"

#include <QString>

#include <optional>

// The live insertion of one dictation into its field: the field is brought from
// what this stream wrote so far to each new text by replacing only the part after
// their common start, and only after proving that the field still has the focus,
// holds what was written and has its caret right after it. Main thread.
class VoiceStream {
public:
    // At most one of the two is set.
    std::optional<VoiceEditor> local;
    std::optional<VoiceTarget> original;
    // What this stream has written into the field so far.
    QString inserted;
    // A live write failed: nothing more is written.
    bool interrupted = false;
    // Completed or rolled back: nothing more is written.
    bool finished = false;

    // Whether live writing is possible; worked out on first use, then kept.
    bool incremental();
    // Brings the field from `inserted` to the text; whether it did.
    bool write(const QString& text);
    // The final text: written over the live text, or inserted once when nothing
    // was written live. Whether it arrived.
    bool complete(const QString& text);
    // Removes the live text from the field.
    void rollback();

private:
    bool writeTarget(const VoiceTarget& target, qint64 base, qint64 common, const QString& text);
    bool writeLocal(const VoiceEditor& editor, qint64 base, qint64 common, const QString& text);

    std::optional<bool> incremental_;
};
