#include "platform/WindowServer.h"

#include "platform/Backends.h"
#include "platform/real/X11WindowServer.h"
#include "platform/sim/SimWindowServer.h"

namespace {
using WindowServerBackends = Backends<WindowServer, SimWindowServer, makeBackend<X11WindowServer>>;

std::optional<double> number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}
} // namespace

WindowServer& windowServer()
{
    return WindowServerBackends::get();
}

SimWindowServer& simWindowServer()
{
    return WindowServerBackends::sim();
}

void installWindowServer(std::unique_ptr<WindowServer> backend)
{
    WindowServerBackends::install(std::move(backend));
}

QVariantMap boundsDictionary(const QRectF& rect)
{
    return { { QStringLiteral("X"), rect.x() }, { QStringLiteral("Y"), rect.y() },
        { QStringLiteral("Width"), rect.width() }, { QStringLiteral("Height"), rect.height() } };
}

std::optional<QRectF> rectFromBounds(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    auto x = number(map.value(QStringLiteral("X")));
    auto y = number(map.value(QStringLiteral("Y")));
    auto w = number(map.value(QStringLiteral("Width")));
    auto h = number(map.value(QStringLiteral("Height")));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}
