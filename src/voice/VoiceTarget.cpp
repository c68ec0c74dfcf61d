/*
 * Puts text into a field of another application through accessibility, or by typed keys where that
 * isn't supported. focus() and caret() read the current state, and stillFocusedAt() compares it
 * with the recorded process, field and selection before anything is written. insert() tries the
 * accessibility write first and falls back to pieces from chunks(). canRevise() tells whether the
 * field offers what live rewriting by VoiceStream needs.
 */
#include "voice/VoiceTarget.h"

#include "base/TextFold.h"
#include "platform/EventTaps.h"
#include "platform/Workspace.h"

namespace {

// Set on the application before its focused element is asked for, and on that element before its
// attributes are read.
constexpr double messagingTimeout = 0.2;
// Upper limit, in UTF-16 units, for one piece of typed text.
constexpr qsizetype pieceUnits = 20;

bool isTextRole(const QString& role)
{
    return role == AX::textAreaRole || role == AX::textFieldRole || role == AX::comboBoxRole;
}

// A control character or a format character (Unicode categories Cc and Cf), line
// breaks and joiners among them: such text cannot be typed.
bool hasControlCharacters(const QString& text)
{
    // Goes by whole code points, so a surrogate pair is judged as the one character it stands for.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

// Gives the focused element only if it is a text field, text area or combo box, is not a password
// field and is not reported as disabled. An unreadable role rules it out; an unreadable subrole or
// enabled state does not.
std::optional<AXElement> VoiceTarget::focus(qint32 pid)
{
    Accessibility& ax = accessibility();
    const AXElement application = ax.application(pid);
    ax.setTimeout(application, messagingTimeout);
    const AXValue focused = ax.attribute(application, AX::focusedUIElement);
    const auto* element = std::get_if<AXElement>(&focused);
    if (!element)
        return std::nullopt;
    ax.setTimeout(*element, messagingTimeout);
    const AXValue role = ax.attribute(*element, AX::role);
    const auto* roleText = std::get_if<QString>(&role);
    if (!roleText || !isTextRole(*roleText))
        return std::nullopt;
    const AXValue subrole = ax.attribute(*element, AX::subrole);
    if (const auto* text = std::get_if<QString>(&subrole); text && *text == AX::secureTextField)
        return std::nullopt;
    const AXValue enabled = ax.attribute(*element, AX::enabled);
    if (const auto* flag = std::get_if<bool>(&enabled); flag && !*flag)
        return std::nullopt;
    return *element;
}

// Returns the whole selected range, so the length may be above zero; callers that need a bare
// caret test it themselves.
std::optional<AXRange> VoiceTarget::caret(const AXElement& element)
{
    const AXValue value = accessibility().attribute(element, AX::selectedTextRange);
    const auto* range = std::get_if<AXRange>(&value);
    if (!range || range->location < 0)
        return std::nullopt;
    return *range;
}

std::optional<QStringList> VoiceTarget::chunks(const QString& text)
{
    QStringList pieces;
    QString piece;
    qsizetype start = 0;
    for (const qsizetype end : graphemeEnds(text)) {
        const qsizetype units = end - start;
        // A single character longer than a piece can't be typed unsplit, so the whole text is
        // refused before any of it is sent.
        if (units > pieceUnits)
            return std::nullopt;
        // Pieces break only between characters: after 18 units, a character of 4 would make 22, so
        // the piece closes at 18 and the character opens the next one.
        if (piece.size() + units > pieceUnits) {
            pieces.append(piece);
            piece.clear();
        }
        piece += QStringView(text).mid(start, units);
        start = end;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

bool VoiceTarget::stillFocused(bool allowSelection) const
{
    return stillFocusedAt(selection, allowSelection);
}

bool VoiceTarget::stillFocusedAt(const std::optional<AXRange>& expected, bool allowSelection) const
{
    if (eventTaps().secureInput() || !accessibility().trusted())
        return false;
    const std::optional<RunningApp> front = workspace().frontmost();
    if (!front || front->pid != pid)
        return false;
    // focus() applies its role, password and enabled checks again, so a field that has since been
    // disabled fails here as well.
    if (focus(pid) != field)
        return false;
    const std::optional<AXRange> now = caret(field);
    // If no selection could be recorded, the state matches only while there still is none to read.
    if (!expected)
        return !now;
    if (!now || now->location != expected->location || now->length != expected->length)
        return false;
    return allowSelection || now->length == 0;
}

bool VoiceTarget::insert(const QString& text) const
{
    // A selection that isn't empty is refused, so insert() never overwrites selected text.
    if (text.isEmpty() || !stillFocused(false))
        return false;
    Accessibility& ax = accessibility();
    if (ax.settable(field, AX::selectedText) == true) {
        switch (ax.write(field, AX::selectedText, text)) {
        case AXWrite::success:
        // Still being carried out: typing it as well could put it in twice.
        case AXWrite::pending:
            return true;
        // Only these two answers lead on to typing. After a plain failure nothing more is tried.
        case AXWrite::unsupported:
        case AXWrite::notImplemented:
            break;
        case AXWrite::failure:
            return false;
        }
    }

    // Typed instead: only at a known caret, and only text that keys can give.
    EventTaps& taps = eventTaps();
    if (!selection || !taps.mayPost() || hasControlCharacters(text))
        return false;
    const std::optional<QStringList> pieces = chunks(text);
    // Focus and caret are proven once more right before the first key, because the accessibility
    // calls above take time.
    if (!pieces || pieces->isEmpty() || !stillFocused(false))
        return false;
    for (const QString& piece : *pieces) {
        // Each piece moves the caret, so the recorded position can't be compared any more; between
        // pieces only secure input and the frontmost application are checked. Pieces already typed
        // stay when a later one is refused.
        const std::optional<RunningApp> front = workspace().frontmost();
        if (taps.secureInput() || !front || front->pid != pid)
            return false;
        if (!taps.typeText(pid, piece))
            return false;
    }
    return true;
}

bool VoiceTarget::canRevise() const
{
    if (!selection || selection->length != 0 || !stillFocused(false))
        return false;
    Accessibility& ax = accessibility();
    // Revising selects the changed tail and then replaces it, so both attributes have to be
    // settable.
    if (ax.settable(field, AX::selectedText) != true || ax.settable(field, AX::selectedTextRange) != true)
        return false;
    const std::optional<QStringList> names = ax.parameterizedAttributes(field);
    // Reading a range back is how VoiceStream proves its earlier text is unchanged; without it
    // live writing is ruled out.
    return names && names->contains(AX::stringForRange);
}
