#pragma once

#include <QString>

// Length limits of manifest texts count characters as the user perceives them
// (extended grapheme clusters), never UTF-16 units or bytes.
namespace PluginText {

qsizetype characters(const QString& text);

// Whether the text has at most `limit` characters. A text never has more
// characters than UTF-16 units, so short texts need no segmentation.
inline bool within(const QString& text, qsizetype limit)
{
    return text.size() <= limit || characters(text) <= limit;
}

} // namespace PluginText
