#include "base/TextFold.h"

#include <QList>

#include <algorithm>
#include <array>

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
// "ｶ" → "カ", the ideographic space → " "). Read unit by unit: the forms are all in
// the basic plane, from U+3000 on, and most texts hold none.
QString foldWidth(const QString& text)
{
    const auto widthForm = [](char32_t c) {
        const auto tag = QChar::decompositionTag(c);
        return tag == QChar::Wide || tag == QChar::Narrow;
    };
    qsizetype first = 0;
    for (; first < text.size(); ++first) {
        const char16_t unit = text[first].unicode();
        if (unit >= 0x3000 && !QChar::isSurrogate(unit) && widthForm(unit))
            break;
        if (QChar::isHighSurrogate(unit) && first + 1 < text.size() && text[first + 1].isLowSurrogate()
            && widthForm(QChar::surrogateToUcs4(unit, text[first + 1].unicode())))
            break;
    }
    if (first == text.size())
        return text;
    QString out = text.left(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t c = unit;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            units = 2;
        }
        if (widthForm(c))
            out += QChar::decomposition(c);
        else
            out += QStringView(text).sliced(i, units);
        i += units - 1;
    }
    return out;
}

// Diacritics are all in the basic plane: a surrogate is never one. A surrogate
// without its other half becomes U+FFFD, as in any conversion to code points.
QString removeDiacritics(const QString& decomposed)
{
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed[i];
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            kept += c;
            kept += decomposed[++i];
        } else if (c.isSurrogate()) {
            kept += QChar(QChar::ReplacementCharacter);
        } else if (!isDiacritic(c.unicode())) {
            kept += c;
        }
    }
    return kept;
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

namespace {
QString foldFully(const QString& text)
{
    QString folded = foldWidth(text).normalized(QString::NormalizationForm_D);
    folded = removeDiacritics(folded).toCaseFolded();
    // Qt folds case one character at a time; the sharp s folds to "ss" in full folding.
    folded.replace(QChar(0x00DF), QLatin1String("ss"));
    return folded.normalized(QString::NormalizationForm_C);
}

// Below U+0250 (the Latin letters with their accents) every character folds on its
// own: what its decomposition adds are diacritics, which go, and nothing is left to
// compose with its neighbours. Such texts fold character by character, from a table
// the full folding made.
constexpr char16_t latinEnd = 0x0250;

const std::array<QString, latinEnd>& latinFolds()
{
    static const std::array<QString, latinEnd> table = [] {
        std::array<QString, latinEnd> folds;
        for (char16_t c = 0; c < latinEnd; ++c)
            folds[c] = foldFully(QString(QChar(c)));
        return folds;
    }();
    return table;
}
} // namespace

QString foldText(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < latinEnd; })) {
        const std::array<QString, latinEnd>& folds = latinFolds();
        QString folded;
        folded.reserve(text.size() + 8);
        for (QChar c : text) {
            const QString& fold = folds[c.unicode()];
            if (fold.size() == 1)
                folded.append(fold.front());
            else
                folded.append(fold);
        }
        return folded;
    }
    return foldFully(text);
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

QList<qsizetype> graphemeEnds(const QString& text)
{
    QList<qsizetype> ends;
    if (text.isEmpty())
        return ends;
    QTextBoundaryFinder finder = graphemes(text);
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    return ends;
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
