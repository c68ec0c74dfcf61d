#include "platform/real/AtspiMenus.h"

#include "platform/real/AtspiCalls.h"
#include "platform/real/X11Connection.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <atomic>
#include <deque>

namespace {
using namespace atspi;
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");

// How far below a window its menu bar is looked for, and how much is looked at.
constexpr int menuBarDepth = 4;
constexpr int menuBarSearch = 200;

std::atomic<int> connections { 0 };
} // namespace

AtspiMenus& AtspiMenus::shared()
{
    static AtspiMenus menus;
    return menus;
}

QString AtspiMenus::busAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const std::shared_ptr<X11Connection> x = X11Connection::shared();
    if (x->ok()) {
        QByteArray fromDisplay = x->rootText("AT_SPI_BUS");
        if (const qsizetype end = fromDisplay.indexOf('\0'); end >= 0)
            fromDisplay.truncate(end);
        if (!fromDisplay.trimmed().isEmpty())
            return QString::fromUtf8(fromDisplay.trimmed());
    }
    const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (session.isEmpty())
        return {};
    const QString name = QStringLiteral("delvane-session-%1").arg(++connections);
    QString address;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(session, name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            // The session bus may start the launcher for this call: longer than a program's answer.
            const QDBusMessage reply = bus.call(call, QDBus::Block, std::max(timeoutMs_, 1000));
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address = reply.arguments().first().toString();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return address;
}

std::optional<QDBusConnection> AtspiMenus::bus()
{
    const QString address = busAddress();
    if (address.isEmpty())
        return std::nullopt;
    if (address != address_ || connectionName_.isEmpty()) {
        if (!connectionName_.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName_);
        forgetNodes();
        address_ = address;
        connectionName_ = QStringLiteral("delvane-atspi-%1").arg(++connections);
        QDBusConnection::connectToBus(address, connectionName_);
    }
    return connected();
}

std::optional<std::pair<QDBusConnection, QString>> AtspiMenus::busNow()
{
    std::lock_guard lock(mutex_);
    std::optional<QDBusConnection> connection = bus();
    if (!connection)
        return std::nullopt;
    return std::pair<QDBusConnection, QString> { *connection, address_ };
}

std::optional<QDBusConnection> AtspiMenus::connected()
{
    if (connectionName_.isEmpty())
        return std::nullopt;
    QDBusConnection connection(connectionName_);
    if (!connection.isConnected()) {
        // Gone (the bus ended): the next look-up connects anew.
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
        forgetNodes();
        return std::nullopt;
    }
    return connection;
}

// A handle is the generation in its upper half and the place in the table,
// from 1, in its lower half: one of an earlier generation finds nothing.
std::optional<AtspiMenus::Node> AtspiMenus::node(quint32 handle) const
{
    const quint32 index = handle & 0xffff;
    if ((handle >> 16) != generation_ || index == 0 || index > nodes_.size())
        return std::nullopt;
    return nodes_[index - 1];
}

quint32 AtspiMenus::handle(const Node& node)
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].service == node.service && nodes_[i].path == node.path)
            return (generation_ << 16) | quint32(i + 1);
    if (nodes_.size() >= maximumNodes)
        return 0;
    nodes_.push_back(node);
    return (generation_ << 16) | quint32(nodes_.size());
}

void AtspiMenus::forgetNodes()
{
    nodes_.clear();
    generation_ = generation_ % 0xffff + 1;
}

std::optional<QList<AtspiMenus::Node>> AtspiMenus::childrenOf(QDBusConnection& bus, const Node& node)
{
    const auto found = atspi::Call { bus, timeoutMs_ }.children(node.service, node.path);
    if (!found)
        return std::nullopt;
    QList<Node> result;
    for (const auto& [service, path] : *found)
        result.append(Node { service, path });
    return result;
}

std::optional<quint32> AtspiMenus::roleOf(QDBusConnection& bus, const Node& node)
{
    return atspi::Call { bus, timeoutMs_ }.role(node.service, node.path);
}

std::optional<quint64> AtspiMenus::statesOf(QDBusConnection& bus, const Node& node)
{
    return atspi::Call { bus, timeoutMs_ }.states(node.service, node.path);
}

std::optional<QString> AtspiMenus::nameOf(QDBusConnection& bus, const Node& node)
{
    const auto value = atspi::Call { bus, timeoutMs_ }.property(
        node.service, node.path, accessibleInterface, QStringLiteral("Name"));
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

quint32 AtspiMenus::menuBar(qint32 pid, const QString& windowTitle, double timeout)
{
    std::lock_guard lock(mutex_);
    timeoutMs_ = std::clamp(int(timeout * 1000), 1, 25000);
    std::optional<QDBusConnection> connection = bus();
    if (!connection || pid <= 0)
        return 0;
    QDBusConnection& dbus = *connection;
    // What was handed out for the menu before is no longer asked about.
    forgetNodes();

    const auto programs = childrenOf(dbus, Node { registryService, rootPath });
    if (!programs)
        return 0;
    std::optional<Node> program;
    for (const Node& candidate : *programs) {
        const QDBusMessage reply
            = dbus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("GetConnectionUnixProcessID"))
                    << candidate.service,
                QDBus::Block, timeoutMs_);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toUInt() == quint32(pid)) {
            program = candidate;
            break;
        }
    }
    if (!program)
        return 0;
    const auto windows = childrenOf(dbus, *program);
    if (!windows)
        return 0;

    // The windows in the order they are tried: the one of that title, the
    // active one, the others.
    QList<Node> byTitle, active, others;
    for (const Node& window : windows->mid(0, maximumWindows)) {
        const std::optional<quint32> role = roleOf(dbus, window);
        if (!role || (*role != roleFrame && *role != roleWindow && *role != roleDialog))
            continue;
        const std::optional<QString> name = nameOf(dbus, window);
        const std::optional<quint64> states = statesOf(dbus, window);
        if (name && !windowTitle.isEmpty() && *name == windowTitle)
            byTitle.append(window);
        else if (states && atspi::has(*states, stateActive))
            active.append(window);
        else
            others.append(window);
    }
    for (const Node& window : byTitle + active + others) {
        // Breadth first: a menu bar sits near the top of its window.
        std::deque<std::pair<Node, int>> queue { { window, 0 } };
        int looked = 0;
        while (!queue.empty() && looked < menuBarSearch) {
            const auto [current, depth] = queue.front();
            queue.pop_front();
            ++looked;
            if (depth > 0) {
                const std::optional<quint32> role = roleOf(dbus, current);
                if (!role)
                    continue;
                if (*role == roleMenuBar)
                    return handle(current);
                // Menus hold no menu bar.
                if (*role == roleMenu || *role == rolePopupMenu || *role == roleMenuItem)
                    continue;
            }
            if (depth >= menuBarDepth)
                continue;
            if (const auto below = childrenOf(dbus, current))
                for (const Node& child : *below)
                    queue.push_back({ child, depth + 1 });
        }
    }
    return 0;
}

std::optional<QList<quint32>> AtspiMenus::children(quint32 handleOf)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> parent = node(handleOf);
    std::optional<QDBusConnection> connection = parent ? connected() : std::nullopt;
    if (!connection)
        return std::nullopt;
    const auto found = childrenOf(*connection, *parent);
    if (!found)
        return std::nullopt;
    QList<quint32> handles;
    for (const Node& child : *found)
        if (const quint32 h = handle(child))
            handles.append(h);
    return handles;
}

std::optional<QString> AtspiMenus::name(quint32 handleOf)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(handleOf);
    std::optional<QDBusConnection> connection = target ? connected() : std::nullopt;
    if (!connection)
        return std::nullopt;
    return nameOf(*connection, *target);
}

std::optional<AtspiMenus::Role> AtspiMenus::role(quint32 handleOf)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(handleOf);
    std::optional<QDBusConnection> connection = target ? connected() : std::nullopt;
    if (!connection)
        return std::nullopt;
    const std::optional<quint32> role = roleOf(*connection, *target);
    if (!role)
        return std::nullopt;
    switch (*role) {
    case roleMenuBar:
        return Role::menuBar;
    case rolePopupMenu:
        return Role::menu;
    // A menu in a menu bar or in another menu is the item that opens it.
    case roleMenu:
    case roleMenuItem:
    case roleCheckMenuItem:
    case roleRadioMenuItem:
    case roleTearoffMenuItem:
        return Role::item;
    case roleSeparator:
        return Role::separator;
    default:
        return Role::other;
    }
}

std::optional<bool> AtspiMenus::enabled(quint32 handleOf)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(handleOf);
    std::optional<QDBusConnection> connection = target ? connected() : std::nullopt;
    if (!connection)
        return std::nullopt;
    const std::optional<quint64> states = statesOf(*connection, *target);
    if (!states)
        return std::nullopt;
    return atspi::has(*states, stateEnabled) || atspi::has(*states, stateSensitive);
}

bool AtspiMenus::press(quint32 handleOf)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(handleOf);
    std::optional<QDBusConnection> connection = target ? connected() : std::nullopt;
    if (!connection)
        return false;
    QDBusConnection& dbus = *connection;
    // The action that clicks it: the first of that name, else the first there is.
    int index = -1;
    const QDBusMessage names = dbus.call(
        QDBusMessage::createMethodCall(target->service, target->path, actionInterface, QStringLiteral("GetActions")),
        QDBus::Block, timeoutMs_);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()
        || names.signature() != QLatin1String("a(sss)"))
        return false;
    const QDBusArgument argument = names.arguments().first().value<QDBusArgument>();
    int count = 0;
    argument.beginArray();
    while (!argument.atEnd() && count < 64) {
        QString actionName, description, keys;
        argument.beginStructure();
        argument >> actionName >> description >> keys;
        argument.endStructure();
        static const QStringList clicks { QStringLiteral("click"), QStringLiteral("press"), QStringLiteral("activate"),
            QStringLiteral("toggle") };
        if (index < 0 && clicks.contains(actionName, Qt::CaseInsensitive))
            index = count;
        ++count;
    }
    argument.endArray();
    if (count == 0)
        return false;
    const QDBusMessage reply = dbus.call(
        QDBusMessage::createMethodCall(target->service, target->path, actionInterface, QStringLiteral("DoAction"))
            << std::max(index, 0),
        QDBus::Block, timeoutMs_);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toBool();
}
