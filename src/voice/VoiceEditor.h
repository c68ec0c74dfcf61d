#pragma once

#include "platform/Accessibility.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

// A text field of this application that receives a dictation (the panel's or the
// dock's input field): a line edit, a text edit or a plain text edit, held weakly.
// Main thread.
struct VoiceEditor {
    QPointer<QWidget> editor;
    // Its selection at the start of the dictation (UTF-16 units).
    AXRange selection;

    // The editable text field that has the keyboard focus in the active window,
    // with its selection; nothing for a password field, while another program
    // holds the keyboard, or when no such field has the focus.
    static std::optional<VoiceEditor> capture();

    // Inserts the text at the remembered caret, when the field is still the
    // focused, editable one and its caret has not moved (and nothing was
    // selected). Whether it did.
    bool insert(const QString& text) const;
};

// What the live insertion needs of one of this application's text fields.
namespace VoiceEditing {
// Whether the widget is a text field a dictation can write into.
bool editable(const QWidget* widget);
// A password field.
bool secure(const QWidget* widget);
// The widget's selection (a caret is a selection of length 0).
AXRange selection(const QWidget* widget);
// Its whole text; a paragraph break counts as one unit.
QString text(const QWidget* widget);
// Whether an input method is composing text in it now.
bool composing(const QWidget* widget);
// Replaces the range by the text and puts the caret after it.
void replace(QWidget* widget, const AXRange& range, const QString& text);
// Whether this application is active, the widget has the keyboard focus in the
// active window, is editable and not a password field, and no other program
// holds the keyboard.
bool focusedAndWritable(const QWidget* widget);
} // namespace VoiceEditing
