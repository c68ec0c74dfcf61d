#include "platform/real/AtspiCalls.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace atspi {

QDBusMessage Call::operator()(const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, timeoutMs);
}

std::optional<QList<std::pair<QString, QString>>> Call::children(const QString& service, const QString& path) const
{
    const QDBusMessage reply = (*this)(service, path, accessibleInterface, QStringLiteral("GetChildren"));
    if (!succeeded(reply) || reply.arguments().isEmpty() || reply.signature() != QLatin1String("a(so)")
        || !reply.arguments().first().canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    QList<std::pair<QString, QString>> result;
    argument.beginArray();
    while (!argument.atEnd() && result.size() < maximumChildren) {
        QString childService;
        QDBusObjectPath childPath;
        argument.beginStructure();
        argument >> childService >> childPath;
        argument.endStructure();
        if (!childService.isEmpty() && childPath.path() != QLatin1String("/org/a11y/atspi/null"))
            result.append({ childService, childPath.path() });
    }
    argument.endArray();
    return result;
}

std::optional<quint32> Call::role(const QString& service, const QString& path) const
{
    const QDBusMessage reply = (*this)(service, path, accessibleInterface, QStringLiteral("GetRole"));
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint32 value = reply.arguments().first().toUInt(&ok);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

std::optional<quint64> Call::states(const QString& service, const QString& path) const
{
    const QDBusMessage reply = (*this)(service, path, accessibleInterface, QStringLiteral("GetState"));
    if (!succeeded(reply) || reply.arguments().isEmpty() || reply.signature() != QLatin1String("au"))
        return std::nullopt;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
    if (words.size() != 2)
        return std::nullopt;
    return (quint64(words[1]) << 32) | words[0];
}

std::optional<QVariant> Call::property(
    const QString& service, const QString& path, const QString& interface, const QString& name) const
{
    const QDBusMessage reply = (*this)(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { interface, name });
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace atspi
