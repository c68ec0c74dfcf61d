#include "platform/real/X11WindowServer.h"

#include "platform/real/X11Connection.h"

namespace {
// The layer numbers other programs expect of window kinds.
constexpr int desktopLayer = -2147483623;
constexpr int floatingLayer = 3;
constexpr int dockLayer = 20;
constexpr int menuLayer = 101;
constexpr int notificationLayer = 23;

int layerOf(const X11Connection::Client& client)
{
    using Type = X11Connection::Type;
    switch (client.type) {
    case Type::Desktop:
        return desktopLayer;
    case Type::Dock:
        return dockLayer;
    case Type::Menu:
        return menuLayer;
    case Type::Splash:
    case Type::Notification:
        return notificationLayer;
    case Type::Utility:
    case Type::Toolbar:
        return floatingLayer;
    default:
        return client.above ? floatingLayer : 0;
    }
}
} // namespace

X11WindowServer::X11WindowServer()
    : x_(X11Connection::shared())
{
}
X11WindowServer::~X11WindowServer() = default;

std::optional<QList<QVariantMap>> X11WindowServer::windowList(int options)
{
    if (!x_->ok())
        return std::nullopt;
    QList<QVariantMap> result;
    for (const X11Connection::Client& client : x_->clients(X11Connection::Detail::Listing)) {
        const bool shown = client.viewable && !client.hidden && client.onCurrentDesktop;
        if ((options & OnScreenOnly) && !shown)
            continue;
        const int layer = layerOf(client);
        if ((options & ExcludeDesktopElements) && layer == desktopLayer)
            continue;
        QVariantMap window;
        if (client.pid)
            window.insert(WindowKey::ownerPid, *client.pid);
        window.insert(WindowKey::layer, layer);
        window.insert(WindowKey::number, quint32(client.window));
        window.insert(WindowKey::bounds, boundsDictionary(QRectF(client.frame)));
        window.insert(WindowKey::name, client.title);
        window.insert(WindowKey::onScreen, shown);
        result.append(window);
    }
    return result;
}
