#include "base/TextFold.h"

#include <QList>

#include <QTextBoundaryFinder>

namespace {
// The combining marks that count as diacritics: accents, umlauts, cedillas and the
// kana voicing marks. Other non-spacing marks (the vowel signs of Indic scripts,
// Hebrew points, …) carry meaning and are kept.
bool isDiacritic(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x3099 || c == 0x309A;
}

// Full-width and half-width forms become their ordinary forms ("Ａ" → "A",
// "ｶ" → "カ", the ideographic space → " ").
QString foldWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool changed = false;
    for (char32_t c : text.toUcs4()) {
        const auto tag = QChar::decompositionTag(c);
        if (tag == QChar::Wide || tag == QChar::Narrow) {
            out += QChar::decomposition(c);
            changed = true;
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return changed ? out : text;
}

QString removeDiacritics(const QString& decomposed)
{
    QList<char32_t> kept;
    const QList<uint> all = decomposed.toUcs4();
    kept.reserve(all.size());
    for (char32_t c : all)
        if (!isDiacritic(c))
            kept.append(c);
    return QString::fromUcs4(kept.constData(), kept.size());
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QTextBoundaryFinder graphemes(const QString& text)
{
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text);
}

// The code-unit position after the first `count` clusters.
qsizetype positionAfter(const QString& text, qsizetype count)
{
    if (count <= 0)
        return 0;
    QTextBoundaryFinder finder = graphemes(text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return finder.position();
    }
    return text.size();
}
} // namespace

QString foldText(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    QString folded = foldWidth(text).normalized(QString::NormalizationForm_D);
    folded = removeDiacritics(folded).toCaseFolded();
    // Qt folds case one character at a time; the sharp s folds to "ss" in full folding.
    folded.replace(QChar(0x00DF), QLatin1String("ss"));
    return folded.normalized(QString::NormalizationForm_C);
}

QString lowerNfc(const QString& text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

QString removeSoftHyphens(const QString& text)
{
    if (!text.contains(QChar(0x00AD)))
        return text;
    return QString(text).remove(QChar(0x00AD));
}

QString cleanName(const QString& text)
{
    return removeSoftHyphens(text).trimmed();
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder = graphemes(text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    return text.left(positionAfter(text, count));
}

QString graphemeSuffix(const QString& text, qsizetype count)
{
    const qsizetype total = graphemeCount(text);
    if (count >= total)
        return text;
    return text.mid(positionAfter(text, total - count));
}

QString graphemeTruncate(const QString& text, qsizetype count, const QString& ellipsis)
{
    const qsizetype end = positionAfter(text, count);
    if (end >= text.size())
        return text;
    return text.left(end) + ellipsis;
}

QString trimBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(start, end - start);
}
