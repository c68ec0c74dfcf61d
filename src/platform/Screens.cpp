#include "platform/Screens.h"

#include "platform/Platform.h"
#include "platform/real/QtScreens.h"

namespace {
ServiceSlot<Screens>& slot()
{
    static ServiceSlot<Screens> instance([](Backend backend) -> std::unique_ptr<Screens> {
        if (backend == Backend::Real)
            return std::make_unique<QtScreens>();
        return std::make_unique<SimScreens>();
    });
    return instance;
}
} // namespace

Screens& screens() { return slot().get(); }

SimScreens& simScreens()
{
    if (auto* sim = dynamic_cast<SimScreens*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimScreens>();
    SimScreens& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}

std::optional<ScreenInfo> Screens::mainScreen() const
{
    const QList<ScreenInfo> list = screens();
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

std::optional<ScreenInfo> Screens::containing(const QList<ScreenInfo>& list, const QPointF& point)
{
    for (const ScreenInfo& screen : list) {
        const QRectF& f = screen.frame;
        if (point.x() >= f.left() && point.x() < f.left() + f.width() && point.y() >= f.top()
            && point.y() < f.top() + f.height())
            return screen;
    }
    return std::nullopt;
}

QRectF Screens::flipped(const QRectF& rect) const
{
    const std::optional<ScreenInfo> primary = mainScreen();
    const double height = primary ? primary->frame.top() + primary->frame.height() : 0;
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

SimScreens::SimScreens()
{
    screens_ = {ScreenInfo{QStringLiteral("Sim 1"), QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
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
    std::lock_guard lock(mutex_);
    screens_ = list;
}

void SimScreens::setMouseLocation(const QPointF& point)
{
    std::lock_guard lock(mutex_);
    mouse_ = point;
}
