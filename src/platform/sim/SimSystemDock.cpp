#include "platform/sim/SimSystemDock.h"

QVariant SimSystemDock::value(const QString& key)
{
    return values_.value(key);
}

void SimSystemDock::setValue(const QString& key, const QVariant& value)
{
    if (value.isValid()) {
        values_.insert(key, value);
        log_.append(QStringLiteral("set ") + key);
    } else {
        values_.remove(key);
        log_.append(QStringLiteral("remove ") + key);
    }
}

bool SimSystemDock::synchronize()
{
    ++synchronizations_;
    if (failing_ == 0)
        return true;
    if (failing_ > 0)
        --failing_;
    return false;
}

void SimSystemDock::terminate(qint32 pid)
{
    if (pid_ && pid == *pid_)
        ++restarts_;
}

void SimSystemDock::addWindow(quint32 number, const QRectF& frame)
{
    windows_.append(Window { number, frame });
}

quint32 SimSystemDock::windowAt(const QPointF& point)
{
    ++hitTests_;
    for (const Window& window : std::as_const(windows_))
        if (point.x() >= window.frame.left() && point.x() < window.frame.right() && point.y() >= window.frame.top()
            && point.y() < window.frame.bottom())
            return window.number;
    return 0;
}
