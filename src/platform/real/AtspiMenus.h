#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QDBusConnection;

// The menu bars of other programs through the accessibility bus (AT-SPI, which
// Qt and GTK programs serve when accessibility is on): the menu bar of a
// program's window, the menus and items below it, their names, roles and
// states, and their actions.
//
// It speaks the bus protocol itself, through QtDBus, which may be called from
// any thread (libatspi would tie its calls to the main loop of the main thread,
// while these run on the tiling worker); every call is bounded by the time-out.
// The bus is found as libatspi finds it, at each look-up of a menu bar:
// $AT_SPI_BUS_ADDRESS, the X root window's AT_SPI_BUS, then the session bus's
// org.a11y.Bus. Nodes are handed out as small numbers that stay valid until
// the next menu bar is looked up (0 is none).
class AtspiMenus {
public:
    static AtspiMenus& shared();

    // The menu bar of the program with this process id: in its window of that
    // title, else in its active window, else the first that has one. 0: none
    // (no bus, no such program, no menu bar).
    quint32 menuBar(qint32 pid, const QString& windowTitle, double timeout);

    // Roles, as the accessibility interface names them.
    enum class Role { menuBar, menu, item, separator, other };
    std::optional<QList<quint32>> children(quint32 node);
    std::optional<QString> name(quint32 node);
    std::optional<Role> role(quint32 node);
    std::optional<bool> enabled(quint32 node);
    // Runs the node's action (a click); false when it has none or the call failed.
    bool press(quint32 node);

    // How many nodes one menu bar may hand out.
    static constexpr size_t maximumNodes = 0xffff;

    // The connection to the bus found now, with its address, for the other
    // readers of the bus (the text fields of AtspiFields); none when there is
    // no bus. Looking it up may end the menu bar's nodes (when the bus changed).
    std::optional<std::pair<QDBusConnection, QString>> busNow();

private:
    struct Node {
        QString service;
        QString path;
    };

    // The bus connection for the bus found now; none when there is no bus.
    std::optional<QDBusConnection> bus();
    // The connection of the last look-up, while it lasts.
    std::optional<QDBusConnection> connected();
    QString busAddress();
    std::optional<Node> node(quint32 handle) const;
    quint32 handle(const Node& node);
    void forgetNodes();
    std::optional<QList<Node>> childrenOf(QDBusConnection& bus, const Node& node);
    std::optional<quint32> roleOf(QDBusConnection& bus, const Node& node);
    std::optional<quint64> statesOf(QDBusConnection& bus, const Node& node);
    std::optional<QString> nameOf(QDBusConnection& bus, const Node& node);

    std::mutex mutex_;
    QString address_;
    QString connectionName_;
    int timeoutMs_ = 200;
    std::vector<Node> nodes_;
    quint32 generation_ = 1;
};
