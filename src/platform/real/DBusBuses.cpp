#include "platform/real/DBusBuses.h"

#include <QFileInfo>

#include <atomic>

QDBusConnection openBus(QDBusConnection::BusType type, const QString& name)
{
    const char* variable = type == QDBusConnection::SessionBus ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
    QString address = qEnvironmentVariable(variable);
    if (address.isEmpty() && type == QDBusConnection::SessionBus) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return QDBusConnection(name);
        address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    if (!address.isEmpty())
        return QDBusConnection::connectToBus(address, name);
    return QDBusConnection::connectToBus(type, name);
}

QString busConnectionName(const char* prefix)
{
    static std::atomic<int> next { 0 };
    return QStringLiteral("local.delvane.%1.%2").arg(QLatin1String(prefix)).arg(next++);
}
