#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Text folding shared by every search of the program, and the grapheme-cluster
// helpers that every cut and count of "characters" goes through.

// Folds for matching: case-, diacritic- and width-insensitive (full-width and
// half-width forms become their ordinary forms, combining marks are removed).
// Keys and queries must be folded with the same function.
QString foldText(const QString& text);

// Lower-cased and composed to NFC: the folding of file names, which keeps
// diacritics ("ä" stays "ä", only capitals go).
QString lowerNfc(const QString& text);

// Removes every soft hyphen (U+00AD).
QString removeSoftHyphens(const QString& text);

// Soft hyphens removed, then whitespace and line breaks trimmed at both ends.
QString cleanName(const QString& text);

// Spaces and tabs trimmed at both ends; line breaks and other white space stay.
QStringView trimSpacesAndTabs(QStringView text);
inline QString trimSpacesAndTabs(const QString& text)
{
    return trimSpacesAndTabs(QStringView(text)).toString();
}

// Number of grapheme clusters (user-perceived characters) in text.
qsizetype graphemeCount(const QString& text);
// Whether text has at most `limit` grapheme clusters. A text never has more clusters
// than UTF-16 units, so short texts need no segmentation.
inline bool graphemesWithin(const QString& text, qsizetype limit)
{
    return text.size() <= limit || graphemeCount(text) <= limit;
}
// Where each grapheme cluster of text ends (UTF-16 positions, ascending; the last
// is text.size()). Empty for the empty text.
QList<qsizetype> graphemeEnds(const QString& text);
// The first `count` grapheme clusters of text (all of it when it has fewer).
QString graphemePrefix(const QString& text, qsizetype count);
// The last `count` grapheme clusters of text.
QString graphemeSuffix(const QString& text, qsizetype count);
// Text cut to at most `count` grapheme clusters; when cut, `ellipsis` is appended.
QString graphemeTruncate(const QString& text, qsizetype count, const QString& ellipsis = QStringLiteral("…"));

// A line break of Unicode's line-boundary rules: LF, VT, FF, CR, NEL, LS and PS.
inline bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Text without the blanks and tabs at both ends (line breaks stay): how the panel
// reads the words of a query.
QString trimBlanks(const QString& text);
