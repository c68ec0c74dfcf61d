// The parser walks the snapshot line by line with two flags: whether a code fence
// is open, and whether a paragraph break (a blank or frame line) lies before the
// line. The first rule that applies to a line decides its block; the order of the
// rules is what makes a tool-call line code rather than prose, or "❯ $ ls" a shell
// line rather than a prompt.
#include "agents/ChatTranscript.h"

#include "base/TextFold.h"

#include <QRegularExpression>
#include <QStringView>

namespace ChatTranscript {
namespace {

// Unicode properties so that \d and \s mean what they mean to the terminal
// agents' own regex engines (any digit, any white space).
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& escapes()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\x1B(?:\[[0-?]*[ -/]*[@-~]|\][^\x07\x1B]*(?:\x07|\x1B\\)))"), unicode);
    return pattern;
}

const QRegularExpression& numbered()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:[›❯>]\s*)?\d{1,2}[.)]\s+)"), unicode);
    return pattern;
}

const QRegularExpression& duration()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?i)^(?:[-─\s]*)?(?:worked for|working for|thought for|elapsed|bearbeitet für|gearbeitet für)\s+\d)"),
        unicode);
    return pattern;
}

const QRegularExpression& cli()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:\$ |% |❯ \$ |[+\-]{3} |@@ |diff --git |(?:[└├│] |[│┃]$)|(?:• |● )?)"
                       R"((?:Ran |Running |Edited |Explored |Searched |Read file )))"),
        unicode);
    return pattern;
}

// Every line, empty ones included; a carriage return and line feed pair is one
// break.
QList<QStringView> lines(QStringView text)
{
    QList<QStringView> list;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        list.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    list.append(text.mid(start));
    return list;
}

bool onlySeparators(QStringView line)
{
    static const QString separators = QStringLiteral("─━╭╮╰╯┌┐└┘│┃ ");
    for (QChar c : line)
        if (!separators.contains(c))
            return false;
    return true;
}

bool isNote(QStringView line)
{
    if (line.startsWith(u"[quarnctl]") || line.startsWith(u"? for shortcuts"))
        return true;
    const QString lower = line.toString().toLower();
    return lower.startsWith(u"enter to select") || lower.startsWith(u"esc to cancel");
}

bool matches(const QRegularExpression& pattern, QStringView line)
{
    return pattern.match(line).hasMatch();
}

bool bullet(QStringView line)
{
    return line.startsWith(u"• ") || line.startsWith(u"● ");
}

class Walk {
public:
    void take(QStringView raw)
    {
        // Only spaces and tabs: a terminal line's other characters are its content.
        const QStringView line = trimSpacesAndTabs(raw);
        if (line.startsWith(u"```")) {
            if (broken_ || !fenced_ || !lastIs(Kind::code))
                start(Kind::code, raw);
            else
                append(raw);
            broken_ = fenced_;
            fenced_ = !fenced_;
            return;
        }
        if (fenced_) {
            if (!broken_ && lastIs(Kind::code))
                append(raw);
            else
                start(Kind::code, raw);
            broken_ = false;
            return;
        }
        if (line.isEmpty() || onlySeparators(line)) {
            broken_ = true;
            return;
        }
        classify(raw, line);
        broken_ = false;
        fenced_ = false;
    }

    QList<Block> blocks;

private:
    void classify(QStringView raw, QStringView line)
    {
        if (isNote(line)) {
            start(Kind::note, line);
        } else if (matches(duration(), line)) {
            start(Kind::activity, line);
        } else if (matches(numbered(), line)) {
            continueOrStart(Kind::choices, line);
        } else if (matches(cli(), line) || raw.startsWith(u"    ") || raw.startsWith(u'\t')) {
            continueOrStart(Kind::code, raw);
        } else if (const qsizetype prefix = promptPrefix(line); prefix > 0) {
            start(Kind::prompt, line.mid(prefix));
        } else if (!broken_ && lastIs(Kind::choices) && !line.startsWith(u"• ")) {
            append(line);
        } else if (bullet(line) || broken_ || !lastIs(Kind::prose)) {
            start(Kind::prose, line);
        } else {
            append(line);
        }
    }

    static qsizetype promptPrefix(QStringView line)
    {
        for (QStringView prefix : { u"› ", u"❯ ", u"You: ", u"Du: " })
            if (line.startsWith(prefix))
                return prefix.size();
        return 0;
    }

    bool lastIs(Kind kind) const { return !blocks.isEmpty() && blocks.last().kind == kind; }
    void start(Kind kind, QStringView text) { blocks.append(Block { kind, text.toString() }); }
    void append(QStringView text)
    {
        QString& last = blocks.last().text;
        last += u'\n';
        last += text;
    }
    void continueOrStart(Kind kind, QStringView text)
    {
        if (!broken_ && lastIs(kind))
            append(text);
        else
            start(kind, text);
    }

    bool fenced_ = false;
    bool broken_ = true;
};

} // namespace

QList<Block> parse(const QString& raw)
{
    QString clean = raw;
    clean.remove(escapes());
    Walk walk;
    for (QStringView line : lines(clean))
        walk.take(line);
    return walk.blocks;
}

} // namespace ChatTranscript
