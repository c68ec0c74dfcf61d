#include "platform/sim/SimWindowServer.h"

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
    QVariantMap window { { WindowKey::ownerPid, pid }, { WindowKey::number, number }, { WindowKey::layer, layer },
        { WindowKey::bounds, boundsDictionary(rect) }, { WindowKey::onScreen, true } };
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

void SimWindowServer::raiseWindow(quint32 number)
{
    std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < windows_.size(); ++i) {
        if (windows_[i].value(WindowKey::number).toUInt() == number) {
            windows_.move(i, 0);
            return;
        }
    }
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
