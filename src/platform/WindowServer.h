#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The window server's list of windows. Each window is a dictionary with the keys
// below, the way the window server describes it; the values keep the types it
// hands out, so readers check them before they trust them.
namespace WindowKey {
inline const QString ownerPid = QStringLiteral("kCGWindowOwnerPID"); // integer
inline const QString ownerName = QStringLiteral("kCGWindowOwnerName"); // text
inline const QString layer = QStringLiteral("kCGWindowLayer"); // integer, 0 = ordinary windows
inline const QString number = QStringLiteral("kCGWindowNumber"); // unsigned integer
inline const QString bounds = QStringLiteral("kCGWindowBounds"); // dictionary X, Y, Width, Height
inline const QString name = QStringLiteral("kCGWindowName"); // text, may be missing
inline const QString onScreen = QStringLiteral("kCGWindowIsOnscreen"); // Boolean
} // namespace WindowKey

// A rectangle as the bounds dictionary holds it (X, Y, Width, Height; top-left origin).
QVariantMap boundsDictionary(const QRectF& rect);
// The rectangle of a bounds dictionary; empty when it is no such dictionary.
std::optional<QRectF> rectFromBounds(const QVariant& value);

class WindowServer {
public:
    enum Option {
        All = 0,
        OnScreenOnly = 1,
        ExcludeDesktopElements = 16,
    };

    virtual ~WindowServer() = default;
    // The windows, front to back; empty when the window server gives no list.
    // Callable from any thread.
    virtual std::optional<QList<QVariantMap>> windowList(int options) = 0;
};

WindowServer& windowServer();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimWindowServer.h.
void installWindowServer(std::unique_ptr<WindowServer> backend);
