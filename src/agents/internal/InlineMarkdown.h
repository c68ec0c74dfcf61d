#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QTextCursor;
class QTextCharFormat;

// One run of text with one style, as the inline Markdown of an answer gives it.
struct InlineSpan {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strike = false;
    // The link's destination as written; empty outside a link.
    QString link;

    bool operator==(const InlineSpan&) const = default;
};

// The styled text of one line: runs in order, their texts joined give what is
// shown. No runs stand for the empty text.
using StyledText = QList<InlineSpan>;

// Inline Markdown only: emphasis, strong emphasis, strikethrough, code spans,
// links and autolinks. Block syntax (headings, lists, quotes, fences) is not
// looked at, so a "#" or "- " at the start of a line stays text, and every space
// and line break stays as written.
namespace InlineMarkdown {

// The runs of `text`; none when the text is refused (not valid UTF-16, or nested
// deeper than a reader could follow), so that the caller shows it unstyled.
std::optional<StyledText> parse(const QString& text);

// The text as one unstyled run (none for the empty text).
StyledText plain(const QString& text);
// The texts of the runs, joined.
QString text(const StyledText& styled);

// Whether a link of an answer may be followed: http, https and mailto only. An
// answer is another program's output; a "javascript:", "file:" or custom-scheme
// link in it must not run anything on a click.
bool clickable(const QString& destination);

// Writes the runs at the cursor in `base`, adding the styles of each run. Only
// clickable links become anchors; the others are shown as their text.
void write(QTextCursor& cursor, const StyledText& styled, const QTextCharFormat& base);

} // namespace InlineMarkdown
