#include "platform/Screens.h"

#include "platform/Backends.h"
#include "platform/real/QtScreens.h"
#include "platform/sim/SimScreens.h"

namespace {
using ScreensBackends = Backends<Screens, SimScreens, makeBackend<QtScreens>>;
} // namespace

Screens& screens()
{
    return ScreensBackends::get();
}

SimScreens& simScreens()
{
    return ScreensBackends::sim();
}

void installScreens(std::unique_ptr<Screens> backend)
{
    ScreensBackends::install(std::move(backend));
}

std::optional<ScreenInfo> Screens::mainScreen() const
{
    const QList<ScreenInfo> list = screens();
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

std::optional<ScreenInfo> Screens::underPointer() const
{
    if (auto under = containing(screens(), mouseLocation()))
        return under;
    return mainScreen();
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
