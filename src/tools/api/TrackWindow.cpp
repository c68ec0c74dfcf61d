#include "tools/api/TrackWindow.h"

#include "platform/WindowServer.h"
#include "platform/Workspace.h"

#include <QVariantMap>

namespace {
// The window's name: the owner's name, then the title when there is one.
QString windowName(const QString& owner, const QString& title)
{
    const QString name = owner.isEmpty() ? QStringLiteral("Fenster") : owner;
    return title.isEmpty() ? name : name + QStringLiteral(" – ") + title;
}
} // namespace

QList<TrackWindow> TrackWindow::list(bool frontOnly)
{
    QList<TrackWindow> found;
    const std::optional<QList<QVariantMap>> windows
        = windowServer().windowList(WindowServer::OnScreenOnly | WindowServer::ExcludeDesktopElements);
    if (!windows)
        return found;
    const std::optional<RunningApp> front = workspace().frontmost();
    const qint32 own = workspace().ownPid();
    for (const QVariantMap& window : *windows) {
        // The values keep the window server's types: each is checked before use.
        const QVariant layer = window.value(WindowKey::layer);
        if (!layer.canConvert<qint64>() || layer.toLongLong() != 0)
            continue;
        const QVariant owner = window.value(WindowKey::ownerPid);
        if (!owner.isValid() || !owner.canConvert<qint64>())
            continue;
        const qint32 pid = qint32(owner.toLongLong());
        if (pid == own)
            continue;
        if (frontOnly && (!front || front->pid != pid))
            continue;
        const QVariant number = window.value(WindowKey::number);
        if (!number.isValid() || !number.canConvert<quint64>())
            continue;
        const std::optional<RunningApp> app = workspace().application(pid);
        if (!app || !app->regular)
            continue;
        const std::optional<QRectF> bounds = rectFromBounds(window.value(WindowKey::bounds));
        if (!bounds || bounds->width() < 80 || bounds->height() < 48)
            continue;
        found.append(
            { pid, quint32(number.toULongLong()), windowName(app->name, window.value(WindowKey::name).toString()) });
        if (frontOnly)
            break;
    }
    return found;
}
