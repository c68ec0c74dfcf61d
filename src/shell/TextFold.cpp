#include "shell/TextFold.h"

QString foldText(const QString& text) { return text.toLower(); }
QString lowerNfc(const QString& text) { return text.toLower().normalized(QString::NormalizationForm_C); }
QString removeSoftHyphens(const QString& text) { return QString(text).remove(QChar(0x00AD)); }
QString cleanName(const QString& text) { return removeSoftHyphens(text).trimmed(); }
qsizetype graphemeCount(const QString& text) { return text.size(); }
QString graphemePrefix(const QString& text, qsizetype count) { return text.left(count); }
QString graphemeSuffix(const QString& text, qsizetype count) { return text.right(count); }
QString graphemeTruncate(const QString& text, qsizetype count, const QString& ellipsis)
{
    return text.size() > count ? text.left(count) + ellipsis : text;
}
