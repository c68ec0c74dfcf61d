#include "platform/sim/SimPasteboard.h"

namespace {
const QString textType = QStringLiteral("text/plain");
} // namespace

std::optional<QString> SimPasteboard::text()
{
    ++reads_;
    if (!item_.contains(textType))
        return std::nullopt;
    return QString::fromUtf8(item_.value(textType));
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
