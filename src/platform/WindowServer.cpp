#include "platform/WindowServer.h"

#include "platform/Platform.h"
#include "platform/real/X11WindowServer.h"

namespace {
ServiceSlot<WindowServer>& slot()
{
    static ServiceSlot<WindowServer> instance([](Backend backend) -> std::unique_ptr<WindowServer> {
        if (backend == Backend::Real)
            return std::make_unique<X11WindowServer>();
        return std::make_unique<SimWindowServer>();
    });
    return instance;
}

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

WindowServer& windowServer() { return slot().get(); }

SimWindowServer& simWindowServer()
{
    if (auto* sim = dynamic_cast<SimWindowServer*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimWindowServer>();
    SimWindowServer& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}

QVariantMap boundsDictionary(const QRectF& rect)
{
    return {{QStringLiteral("X"), rect.x()},
            {QStringLiteral("Y"), rect.y()},
            {QStringLiteral("Width"), rect.width()},
            {QStringLiteral("Height"), rect.height()}};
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

std::optional<QList<QVariantMap>> SimWindowServer::windowList(int options)
{
    std::lock_guard lock(mutex_);
    lastOptions_ = options;
    if (unavailable_)
        return std::nullopt;
    if (!(options & OnScreenOnly))
        return windows_;
    QList<QVariantMap> shown;
    for (const QVariantMap& window : windows_)
        if (window.value(WindowKey::onScreen, true).toBool())
            shown.append(window);
    return shown;
}

void SimWindowServer::addWindow(qint32 pid, quint32 number, const QString& title, const QRectF& rect, int layer)
{
    QVariantMap window{{WindowKey::ownerPid, pid},
                       {WindowKey::number, number},
                       {WindowKey::layer, layer},
                       {WindowKey::bounds, boundsDictionary(rect)},
                       {WindowKey::onScreen, true}};
    if (!title.isNull())
        window.insert(WindowKey::name, title);
    addRaw(window);
}

void SimWindowServer::addRaw(const QVariantMap& window)
{
    std::lock_guard lock(mutex_);
    windows_.append(window);
}

void SimWindowServer::removeWindow(quint32 number)
{
    std::lock_guard lock(mutex_);
    windows_.removeIf([number](const QVariantMap& w) { return w.value(WindowKey::number).toUInt() == number; });
}

void SimWindowServer::clear()
{
    std::lock_guard lock(mutex_);
    windows_.clear();
}

void SimWindowServer::setUnavailable(bool unavailable)
{
    std::lock_guard lock(mutex_);
    unavailable_ = unavailable;
}

int SimWindowServer::lastOptions() const
{
    std::lock_guard lock(mutex_);
    return lastOptions_;
}
