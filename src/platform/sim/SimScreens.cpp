#include "platform/sim/SimScreens.h"

SimScreens::SimScreens()
{
    screens_ = { ScreenInfo { QStringLiteral("Sim 1"), QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } };
    mouse_ = QPointF(720, 450);
}

QList<ScreenInfo> SimScreens::screens() const
{
    std::lock_guard lock(mutex_);
    return screens_;
}

QPointF SimScreens::mouseLocation() const
{
    std::lock_guard lock(mutex_);
    return mouse_;
}

void SimScreens::setScreens(const QList<ScreenInfo>& list)
{
    {
        std::lock_guard lock(mutex_);
        screens_ = list;
    }
    Q_EMIT screensChanged();
}

void SimScreens::setMouseLocation(const QPointF& point)
{
    std::lock_guard lock(mutex_);
    mouse_ = point;
}
