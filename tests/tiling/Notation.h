#pragma once

#include "tiling/TilingDesktop.h"

#include <QStringList>

#include <ostream>
#include <string>

// Strips written as text, so that a table of cases reads like the strips it
// describes: columns separated by "|", window numbers top to bottom, the focus
// marked with "*", and a column's settings as words of their own: "w0" or "w2"
// (width preset), "f" (full width), "t" (tabbed), "l7" (last focused window 7).
// "0 1* | 2 w0 | 3" is the sample strip.
namespace notation {

inline TilingStrip strip(const QString& text)
{
    TilingStrip result;
    if (text.trimmed().isEmpty())
        return result;
    for (const QString& part : text.split('|')) {
        TilingStrip::Column column;
        for (QString word : part.split(' ', Qt::SkipEmptyParts)) {
            if (word == "t")
                column.tabs = true;
            else if (word == "f")
                column.full = true;
            else if (word.startsWith('w'))
                column.width = word.mid(1).toInt();
            else if (word.startsWith('l'))
                column.last = word.mid(1).toLongLong();
            else {
                if (word.endsWith('*')) {
                    word.chop(1);
                    result.focus = word.toLongLong();
                }
                column.ids.append(word.toLongLong());
            }
        }
        result.columns.append(column);
    }
    return result;
}

// The inverse of strip(); `last` only when asked for, since select() sets it often.
inline std::string text(const TilingStrip& s, bool withLast = false)
{
    QStringList columns;
    for (const TilingStrip::Column& column : s.columns) {
        QStringList words;
        for (qint64 id : column.ids)
            words << QString::number(id) + (s.focus == id ? "*" : "");
        if (column.width != 1)
            words << "w" + QString::number(column.width);
        if (column.full)
            words << "f";
        if (column.tabs)
            words << "t";
        if (withLast && column.last)
            words << "l" + QString::number(*column.last);
        columns << words.join(' ');
    }
    std::string result = columns.join(" | ").toStdString();
    if (s.focus && !s.holds(*s.focus))
        result += " (focus " + std::to_string(*s.focus) + " outside)";
    return result;
}

} // namespace notation

// Readable rectangles in failure messages.
inline void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
