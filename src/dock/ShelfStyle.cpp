#include "dock/ShelfStyle.h"

#include "plugins/Plugins.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {
// Whole numbers of the layout file are JSON numbers; only those a double holds
// exactly count as whole numbers.
constexpr double largestWhole = 9007199254740992.0; // 2^53

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

std::optional<qint64> whole(const QJsonObject& object, const QString& key)
{
    const std::optional<double> n = number(object, key);
    if (!n || std::floor(*n) != *n || std::fabs(*n) > largestWhole)
        return std::nullopt;
    return qint64(*n);
}
} // namespace

std::optional<ShelfStyle> ShelfStyle::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue style = object.value(QStringLiteral("style"));
    const auto hoverMS = whole(object, QStringLiteral("hoverMS"));
    const auto maximumCards = whole(object, QStringLiteral("maximumCards"));
    const auto previewWidth = number(object, QStringLiteral("previewWidth"));
    const auto spacing = number(object, QStringLiteral("spacing"));
    const auto margin = number(object, QStringLiteral("margin"));
    const auto corner = number(object, QStringLiteral("corner"));
    if (!style.isString() || !hoverMS || !maximumCards || !previewWidth || !spacing || !margin || !corner)
        return std::nullopt;
    // Values the dock cannot lay out or time with.
    if (*previewWidth <= 0 || *maximumCards < 1 || *hoverMS < 0 || *margin < 0)
        return std::nullopt;
    return ShelfStyle { style.toString(), *hoverMS, *maximumCards, *previewWidth, *spacing, *margin, *corner };
}

std::optional<ShelfStyle> ShelfStyle::installed()
{
    const std::optional<QByteArray> module = plugins().module(QStringLiteral("dock"));
    if (!module)
        return std::nullopt;
    return decode(*module);
}

namespace DockLooks {

const QList<DockLook>& all()
{
    static const QList<DockLook> looks { DockLook::classic, DockLook::segmented, DockLook::taskbar };
    return looks;
}

QString rawValue(DockLook look)
{
    switch (look) {
    case DockLook::classic:
        return QStringLiteral("Classic Dock");
    case DockLook::segmented:
        return QStringLiteral("Segmented");
    case DockLook::taskbar:
        return QStringLiteral("Taskbar");
    }
    return {};
}

std::optional<DockLook> fromRawValue(const QString& raw)
{
    for (DockLook look : all())
        if (rawValue(look) == raw)
            return look;
    return std::nullopt;
}

} // namespace DockLooks
