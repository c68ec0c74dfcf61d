/*
 * Reads and writes the caret, selection and text of Qt's three text widgets through one set of
 * functions, and uses them to put a dictation where the caret was when it began. capture()
 * remembers the focused field and its selection; insert() later checks focus, writability and
 * caret again and only then calls replace(). Line edits are handled directly, the two
 * document-based widgets through their QTextDocument and QTextCursor.
 */
#include "voice/VoiceEditor.h"

#include "platform/EventTaps.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

QTextDocument* documentOf(const QWidget* widget)
{
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return edit->document();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->document();
    return nullptr;
}

QTextCursor cursorOf(const QWidget* widget)
{
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return edit->textCursor();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->textCursor();
    // A null cursor tells selection() and composing() that the widget has no text document.
    return {};
}

} // namespace

bool VoiceEditing::editable(const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    // Widgets of other types count as not editable, so capture() never returns one.
    return false;
}

bool VoiceEditing::secure(const QWidget* widget)
{
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    // Every echo mode but Normal counts, so a field that shows nothing at all is treated like one
    // that shows dots.
    return line && line->echoMode() != QLineEdit::Normal;
}

AXRange VoiceEditing::selection(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        if (line->hasSelectedText())
            return { line->selectionStart(), line->selectionLength() };
        return { line->cursorPosition(), 0 };
    }
    const QTextCursor cursor = cursorOf(widget);
    if (cursor.isNull())
        return {};
    // selectionStart() is the smaller position whichever way the user dragged, so the length is
    // never negative: a selection dragged from 7 back to 3 gives { 3, 4 }.
    return { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
}

QString VoiceEditing::text(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->text();
    // toPlainText() writes a paragraph break as one newline, so cursor positions index this
    // string: in "ab" and "cd" on two paragraphs, the second starts at 3.
    if (const QTextDocument* document = documentOf(widget))
        return document->toPlainText();
    return {};
}

bool VoiceEditing::composing(const QWidget* widget)
{
    // A line edit keeps its composition to itself; a text document shows it in
    // the layout of the caret's paragraph.
    const QTextCursor cursor = cursorOf(widget);
    return !cursor.isNull() && cursor.block().layout() && !cursor.block().layout()->preeditAreaText().isEmpty();
}

void VoiceEditing::replace(QWidget* widget, const AXRange& range, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // insert() replaces whatever is selected. With an empty range the caret is set instead,
        // which also clears an existing selection that would otherwise be overwritten.
        if (range.length > 0)
            line->setSelection(int(range.location), int(range.length));
        else
            line->setCursorPosition(int(range.location));
        line->insert(text);
        return;
    }
    QTextCursor cursor(documentOf(widget));
    if (cursor.isNull())
        return;
    // The first call sets the anchor, the second moves only the position, so { 3, 4 } selects 3 to
    // 7 and insertText() replaces it.
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    // The cursor is separate from the widget's own; without handing it back, the visible caret
    // would not follow the inserted text.
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        edit->setTextCursor(cursor);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        plain->setTextCursor(cursor);
}

bool VoiceEditing::focusedAndWritable(const QWidget* widget)
{
    if (!widget || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    const QWidget* window = QApplication::activeWindow();
    if (!window || window->focusWidget() != widget || QApplication::focusWidget() != widget)
        return false;
    return editable(widget) && !secure(widget) && !eventTaps().secureInput();
}

std::optional<VoiceEditor> VoiceEditor::capture()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !QApplication::activeWindow() || !VoiceEditing::editable(focused) || VoiceEditing::secure(focused)
        || eventTaps().secureInput())
        return std::nullopt;
    return VoiceEditor { focused, VoiceEditing::selection(focused) };
}

bool VoiceEditor::insert(const QString& text) const
{
    QWidget* view = editor.data();
    // A dictation begun over a selection is refused here, before the field is touched.
    if (!VoiceEditing::focusedAndWritable(view) || selection.length != 0)
        return false;
    // A caret remembered at 5 and now at 7, or a new selection starting at 5, returns false and
    // leaves the text as it is.
    const AXRange now = VoiceEditing::selection(view);
    if (now.location != selection.location || now.length != 0)
        return false;
    VoiceEditing::replace(view, { selection.location, 0 }, text);
    return true;
}
