#include "platform/real/DBusPower.h"

#include "platform/real/DBusBuses.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace {
const QString application = QStringLiteral("Delvane");
// A service that does not answer within this long holds nothing for us.
constexpr int callMilliseconds = 2000;

const QString saverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString saverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The connection of that name, opened again when it broke.
QDBusConnection bus(QDBusConnection::BusType type, const QString& name)
{
    QDBusConnection connection(name);
    if (connection.isConnected())
        return connection;
    QDBusConnection::disconnectFromBus(name);
    return openBus(type, name);
}
} // namespace

DBusPower::DBusPower()
    : sessionName_(busConnectionName("power.session"))
    , systemName_(busConnectionName("power.system"))
{
}

DBusPower::~DBusPower()
{
    for (auto& [token, held] : held_)
        release(held);
    QDBusConnection::disconnectFromBus(sessionName_);
    QDBusConnection::disconnectFromBus(systemName_);
}

std::optional<quint32> DBusPower::inhibitScreenSaver(const QString& reason)
{
    QDBusConnection session = bus(QDBusConnection::SessionBus, sessionName_);
    if (!session.isConnected())
        return std::nullopt;
    QDBusMessage call
        = QDBusMessage::createMethodCall(saverService, saverPath, saverInterface, QStringLiteral("Inhibit"));
    call << application << reason;
    const QDBusMessage reply = session.call(call, QDBus::Block, callMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint32 cookie = reply.arguments().first().toUInt(&ok);
    return ok ? std::optional<quint32>(cookie) : std::nullopt;
}

UniqueFd DBusPower::inhibitSleep(const QString& reason)
{
    QDBusConnection system = bus(QDBusConnection::SystemBus, systemName_);
    if (!system.isConnected())
        return {};
    QDBusMessage call
        = QDBusMessage::createMethodCall(loginService, loginPath, loginInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << application << reason << QStringLiteral("block");
    const QDBusMessage reply = system.call(call, QDBus::Block, callMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return {};
    // The reply's copy closes with it; the lock lasts as long as ours.
    return UniqueFd(::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
}

quint64 DBusPower::beginActivity(const QString& reason)
{
    Held held;
    held.cookie = inhibitScreenSaver(reason);
    held.lock = inhibitSleep(reason);
    if (!held.cookie && !held.lock)
        return 0;
    const quint64 token = next_++;
    held_.emplace(token, std::move(held));
    return token;
}

void DBusPower::endActivity(quint64 token)
{
    auto it = held_.find(token);
    if (it == held_.end())
        return;
    release(it->second);
    held_.erase(it);
}

void DBusPower::release(Held& held)
{
    if (held.cookie) {
        QDBusConnection session(sessionName_);
        if (session.isConnected()) {
            QDBusMessage call
                = QDBusMessage::createMethodCall(saverService, saverPath, saverInterface, QStringLiteral("UnInhibit"));
            call << *held.cookie;
            // Nothing waits for the answer: the inhibition ends with the call.
            session.send(call);
        }
        held.cookie.reset();
    }
    held.lock.reset();
}
