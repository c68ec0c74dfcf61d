#pragma once

#include "platform/Accessibility.h"

#include <QString>
#include <QStringList>

#include <optional>

// The focused text field of another application that receives a dictation, as it
// was when the dictation began. Main thread; every call on the field is bounded
// by its 0.2 s time-out.
struct VoiceTarget {
    qint32 pid = 0;
    AXElement field;
    // The field's selection at the start; absent when the field reports none.
    std::optional<AXRange> selection;

    // The focused text field of that application (a text area, a text field or
    // a combo box; never a password field or a disabled one), or nothing.
    static std::optional<AXElement> focus(qint32 pid);
    // The field's selection, when it reports one.
    static std::optional<AXRange> caret(const AXElement& element);
    // The text in pieces of at most 20 UTF-16 units, never splitting a character;
    // nothing when one character alone is longer.
    static std::optional<QStringList> chunks(const QString& text);

    // Whether the field still has the focus and its caret is where it was (a
    // selection of the same length counts only with allowSelection).
    bool stillFocused(bool allowSelection) const;
    // The same against another expected selection.
    bool stillFocusedAt(const std::optional<AXRange>& expected, bool allowSelection) const;
    // Inserts the whole text once: through the field's selected text, else typed
    // in pieces. Whether it did.
    bool insert(const QString& text) const;
    // Whether the field allows live writing: a caret without selection, the
    // selection and the selected text writable, and its text readable by range.
    bool canRevise() const;
};
