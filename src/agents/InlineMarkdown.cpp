#include "agents/internal/InlineMarkdown.h"

#include "panel/views/Theme.h"

#include <QHash>
#include <QTextCharFormat>
#include <QTextCursor>

#include <utility>

namespace {

// Deeper nesting than this is no answer anybody wrote by hand; refusing it keeps
// the recursion bounded on hostile input.
constexpr int maximumDepth = 24;

bool isAsciiPunctuation(QChar c)
{
    static const QString marks = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    return c.unicode() < 128 && marks.contains(c);
}

bool sameStyle(const InlineSpan& a, const InlineSpan& b)
{
    return a.strong == b.strong && a.emphasis == b.emphasis && a.code == b.code && a.strike == b.strike
        && a.link == b.link;
}

// One parse of one text. Searches for a closing delimiter that found none are
// remembered (by what was looked for and where the range ended), so that a text of
// many unclosed openers costs one scan, not one per opener.
class Parser {
public:
    explicit Parser(const QString& text)
        : s_(text)
        , brackets_(matchBrackets(text))
    {
    }

    std::optional<StyledText> parse()
    {
        StyledText out;
        run(0, int(s_.size()), InlineSpan {}, 0, out);
        if (refused_)
            return std::nullopt;
        return out;
    }

private:
    struct Closer {
        int start = -1;
        int length = 0;
    };

    static QList<int> matchBrackets(const QString& s)
    {
        QList<int> match(s.size(), -1);
        QList<int> open;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                ++i;
            } else if (s[i] == u'[') {
                open.append(i);
            } else if (s[i] == u']' && !open.isEmpty()) {
                match[open.takeLast()] = i;
            }
        }
        return match;
    }

    int runLength(int i, int to, QChar c) const
    {
        int n = 0;
        while (i + n < to && s_[i + n] == c)
            ++n;
        return n;
    }

    static quint64 memoKey(QChar c, int length, int to)
    {
        return (quint64(c.unicode()) << 48) | (quint64(quint32(length) & 0xffff) << 32) | quint32(to);
    }

    bool knownToFail(quint64 key, int from) const
    {
        auto found = failed_.constFind(key);
        return found != failed_.constEnd() && from >= *found;
    }

    void noteFailure(quint64 key, int from)
    {
        auto found = failed_.find(key);
        if (found == failed_.end())
            failed_.insert(key, from);
        else if (from < *found)
            *found = from;
    }

    // The start of the next run of exactly `n` backticks in [from, to), or -1.
    int codeClose(int from, int to, int n)
    {
        const quint64 key = memoKey(u'`', n, to);
        if (knownToFail(key, from))
            return -1;
        for (int k = from; k < to;) {
            if (s_[k] != u'`') {
                ++k;
                continue;
            }
            const int m = runLength(k, to, u'`');
            if (m == n)
                return k;
            k += m;
        }
        noteFailure(key, from);
        return -1;
    }

    bool canOpen(int i, int n, QChar c, int to) const
    {
        if (i + n >= to || s_[i + n].isSpace())
            return false;
        return c != u'_' || i == 0 || !s_[i - 1].isLetterOrNumber();
    }

    // The run that closes an emphasis of `d` delimiters `c` opened before `from`.
    Closer closer(int from, int to, QChar c, int d)
    {
        const quint64 key = memoKey(c, d, to);
        if (knownToFail(key, from))
            return {};
        for (int k = from; k < to;) {
            const QChar here = s_[k];
            if (here == u'\\' && k + 1 < to && isAsciiPunctuation(s_[k + 1])) {
                k += 2;
                continue;
            }
            if (here == u'`') {
                // Code spans bind tighter than emphasis: a marker inside one closes nothing.
                const int n = runLength(k, to, u'`');
                const int close = codeClose(k + n, to, n);
                k = close >= 0 ? close + n : k + n;
                continue;
            }
            if (here != c) {
                ++k;
                continue;
            }
            const int m = runLength(k, to, c);
            const bool fits = c == u'~' ? m == 2 : m >= d;
            const bool afterText = k > from && !s_[k - 1].isSpace();
            const bool wordEnd = c != u'_' || k + m >= to || !s_[k + m].isLetterOrNumber();
            if (fits && afterText && wordEnd)
                return { k, m };
            k += m;
        }
        noteFailure(key, from);
        return {};
    }

    struct Link {
        int textEnd = -1; // the closing bracket
        QString destination;
        int end = -1; // after the closing parenthesis
    };

    std::optional<Link> link(int i, int to) const
    {
        const int close = brackets_[i];
        if (close < 0 || close + 1 >= to || s_[close + 1] != u'(')
            return std::nullopt;
        int p = close + 2;
        auto skipSpace = [&] {
            while (p < to && (s_[p] == u' ' || s_[p] == u'\t' || s_[p] == u'\n'))
                ++p;
        };
        skipSpace();
        QString destination;
        if (p < to && s_[p] == u'<') {
            int q = p + 1;
            while (q < to && s_[q] != u'>' && s_[q] != u'<' && s_[q] != u'\n')
                ++q;
            if (q >= to || s_[q] != u'>')
                return std::nullopt;
            destination = s_.mid(p + 1, q - p - 1);
            p = q + 1;
        } else {
            int depth = 0;
            const int start = p;
            while (p < to && !s_[p].isSpace()) {
                if (s_[p] == u'\\' && p + 1 < to && isAsciiPunctuation(s_[p + 1])) {
                    p += 2;
                    continue;
                }
                if (s_[p] == u'(')
                    ++depth;
                else if (s_[p] == u')' && depth-- == 0)
                    break;
                ++p;
            }
            destination = s_.mid(start, p - start);
        }
        skipSpace();
        if (p < to && (s_[p] == u'"' || s_[p] == u'\'' || s_[p] == u'(')) {
            const QChar end = s_[p] == u'(' ? QChar(u')') : s_[p];
            int q = p + 1;
            while (q < to && s_[q] != end)
                ++q;
            if (q >= to)
                return std::nullopt;
            p = q + 1;
            skipSpace();
        }
        if (p >= to || s_[p] != u')')
            return std::nullopt;
        return Link { close, destination, p + 1 };
    }

    // "<scheme:…>": the destination and the position after ">".
    std::optional<std::pair<QString, int>> autolink(int i, int to) const
    {
        int q = i + 1;
        while (q < to && s_[q] != u'>' && s_[q] != u'<' && !s_[q].isSpace())
            ++q;
        if (q >= to || s_[q] != u'>')
            return std::nullopt;
        const QString inside = s_.mid(i + 1, q - i - 1);
        const int colon = int(inside.indexOf(u':'));
        if (colon < 2 || colon > 32 || !inside[0].isLetter() || inside[0].unicode() >= 128)
            return std::nullopt;
        for (int k = 1; k < colon; ++k) {
            const QChar c = inside[k];
            if (c.unicode() >= 128 || !(c.isLetterOrNumber() || c == u'+' || c == u'.' || c == u'-'))
                return std::nullopt;
        }
        return std::pair { inside, q + 1 };
    }

    static void emit(StyledText& out, InlineSpan span)
    {
        if (span.text.isEmpty())
            return;
        if (!out.isEmpty() && sameStyle(out.last(), span))
            out.last().text += span.text;
        else
            out.append(std::move(span));
    }

    void run(int from, int to, const InlineSpan& style, int depth, StyledText& out)
    {
        if (depth > maximumDepth) {
            refused_ = true;
            return;
        }
        QString buffer;
        auto flush = [&] {
            InlineSpan span = style;
            span.text = std::exchange(buffer, QString());
            emit(out, std::move(span));
        };
        for (int i = from; i < to && !refused_;) {
            const QChar c = s_[i];
            if (c == u'\\' && i + 1 < to && isAsciiPunctuation(s_[i + 1])) {
                buffer += s_[i + 1];
                i += 2;
            } else if (c == u'`') {
                const int n = runLength(i, to, c);
                const int close = codeClose(i + n, to, n);
                if (close < 0) {
                    buffer += s_.mid(i, n);
                    i += n;
                    continue;
                }
                flush();
                QString content = s_.mid(i + n, close - i - n);
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
                    && !content.trimmed().isEmpty())
                    content = content.mid(1, content.size() - 2);
                InlineSpan span = style;
                span.code = true;
                span.text = content;
                emit(out, std::move(span));
                i = close + n;
            } else if (c == u'*' || c == u'_' || c == u'~') {
                const int n = runLength(i, to, c);
                if (!emphasis(i, n, to, c, style, depth, out, flush, buffer))
                    i += n;
                else
                    i = lastEnd_;
            } else if (c == u'[') {
                auto found = link(i, to);
                if (!found) {
                    buffer += c;
                    ++i;
                    continue;
                }
                flush();
                InlineSpan inner = style;
                inner.link = found->destination;
                run(i + 1, found->textEnd, inner, depth + 1, out);
                i = found->end;
            } else if (c == u'<') {
                auto found = autolink(i, to);
                if (!found) {
                    buffer += c;
                    ++i;
                    continue;
                }
                flush();
                InlineSpan span = style;
                span.link = found->first;
                span.text = found->first;
                emit(out, std::move(span));
                i = found->second;
            } else {
                buffer += c;
                ++i;
            }
        }
        flush();
    }

    // Styles the emphasis that opens at `i` when it closes; otherwise the run goes
    // into `buffer` as text. True when it closed (`lastEnd_` is where it ended).
    template <class Flush>
    bool emphasis(int i, int n, int to, QChar c, const InlineSpan& style, int depth, StyledText& out, Flush& flush,
        QString& buffer)
    {
        if (canOpen(i, n, c, to) && (c != u'~' || n == 2)) {
            for (int d = c == u'~' ? 2 : std::min(n, 2); d >= 1; --d) {
                const Closer found = closer(i + d, to, c, d);
                if (found.start < 0)
                    continue;
                flush();
                InlineSpan inner = style;
                if (c == u'~')
                    inner.strike = true;
                else if (d == 2)
                    inner.strong = true;
                else
                    inner.emphasis = true;
                // The closer's last delimiters close this one, so "***x***" nests.
                run(i + d, found.start + found.length - d, inner, depth + 1, out);
                lastEnd_ = found.start + found.length;
                return true;
            }
        }
        buffer += s_.mid(i, n);
        return false;
    }

    const QString& s_;
    const QList<int> brackets_;
    QHash<quint64, int> failed_;
    int lastEnd_ = 0;
    bool refused_ = false;
};

} // namespace

namespace InlineMarkdown {

std::optional<StyledText> parse(const QString& text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    return Parser(text).parse();
}

StyledText plain(const QString& text)
{
    if (text.isEmpty())
        return {};
    InlineSpan span;
    span.text = text;
    return { span };
}

QString text(const StyledText& styled)
{
    QString joined;
    for (const InlineSpan& span : styled)
        joined += span.text;
    return joined;
}

bool clickable(const QString& destination)
{
    const QUrl url(destination.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

void write(QTextCursor& cursor, const StyledText& styled, const QTextCharFormat& base)
{
    for (const InlineSpan& span : styled) {
        QTextCharFormat format = base;
        if (span.strong)
            format.setFontWeight(QFont::Bold);
        if (span.emphasis)
            format.setFontItalic(true);
        if (span.strike)
            format.setFontStrikeOut(true);
        if (span.code) {
            format.setFontFamilies({ Theme::monospace(12).family() });
            format.setBackground(Theme::faded(Theme::primary(1), 0.08));
        }
        if (!span.link.isEmpty() && clickable(span.link)) {
            format.setAnchor(true);
            format.setAnchorHref(QUrl(span.link.trimmed(), QUrl::StrictMode).toString(QUrl::FullyEncoded));
            format.setForeground(Theme::dvAccent());
            format.setFontUnderline(true);
        }
        cursor.insertText(span.text, format);
    }
}

} // namespace InlineMarkdown
