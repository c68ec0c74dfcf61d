#include "platform/sim/SimPasteboard.h"

namespace {
const QString textType = QStringLiteral("text/plain");
} // namespace

std::optional<QString> SimPasteboard::text()
{
    ++reads_;
    if (!item_.contains(textType))
        return std::nullopt;
    fetched_ += item_.value(textType).size();
    return QString::fromUtf8(item_.value(textType));
}

QByteArray SimPasteboard::data(const QString& type)
{
    fetched_ += item_.value(type).size();
    return item_.value(type);
}

std::optional<QByteArray> SimPasteboard::dataWithin(const QString& type, qint64 limit)
{
    ++reads_;
    if (!item_.contains(type) || item_.value(type).size() > limit)
        return std::nullopt;
    fetched_ += item_.value(type).size();
    return item_.value(type);
}

std::optional<QString> SimPasteboard::textWithin(qint64 limit)
{
    ++reads_;
    // The item's text is UTF-8 already: its size is the size that counts.
    if (!item_.contains(textType) || item_.value(textType).size() > limit)
        return std::nullopt;
    fetched_ += item_.value(textType).size();
    const QString text = QString::fromUtf8(item_.value(textType));
    if (text.toUtf8().size() > limit)
        return std::nullopt;
    return text;
}

void SimPasteboard::setText(const QString& text)
{
    copy({ { textType, text.toUtf8() } });
}

void SimPasteboard::setPng(const QByteArray& png)
{
    copy({ { pngType, png } });
}

void SimPasteboard::copy(Item item)
{
    item_ = std::move(item);
    ++count_;
}
