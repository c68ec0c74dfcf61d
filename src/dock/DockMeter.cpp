#include "dock/DockMeter.h"

#include "base/Clock.h"
#include "dock/DockLease.h"
#include "platform/Screens.h"
#include "platform/SystemDock.h"
#include "platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double distantPast = -std::numeric_limits<double>::infinity();

// A whole number of the window list, of whatever integer type it came as.
std::optional<qint64> integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

double DockGeometry::minimized() const
{
    const double u = unit();
    if (baseSlots <= 0 || u <= 0)
        return 0;
    const QVariant showRecents = systemDock().value(QStringLiteral("show-recents"));
    const double allowance = showRecents.typeId() == QMetaType::Bool && !showRecents.toBool() ? 0.77 : 1.28;
    // The numerator is the Dock's measured width.
    const double count = std::round((right - screen.center().x()) * 2 / u - allowance - baseSlots);
    return std::max(count, 0.0);
}

QRectF DockGeometry::frame() const
{
    const double u = std::max(unit(), 12.0);
    double h = std::max(std::round(u * 0.8125), 22.0);
    h = std::min(h, u - 2);
    h = std::max(h, 22.0);
    const double w = std::floor(u * 5.58);
    // The bar's centre: 4.14 tile units, and one per minimised window, left of
    // the Dock's right edge.
    const double x = std::round(right - (minimized() + 4.14) * u - w * 0.5);
    const double y = screen.top() + std::round((height + 6 - h) * 0.5);
    return QRectF(x, y, w, h);
}

bool DockMeter::onDock(double x, double y)
{
    const quint32 number = systemDock().windowAt(QPointF(x, y));
    return number != 0 && dockWindows.contains(number);
}

void DockMeter::renew(double now)
{
    renewed = now;
    SystemDock& dock = systemDock();
    const std::optional<qint32> pid = dock.process();
    dockWindows.clear();
    if (!pid)
        return;
    const auto windows = windowServer().windowList(WindowServer::All);
    if (!windows)
        return;
    const int level = dock.windowLevel();
    for (const QVariantMap& window : *windows) {
        const auto owner = integer(window.value(WindowKey::ownerPid));
        const auto layer = integer(window.value(WindowKey::layer));
        const auto number = integer(window.value(WindowKey::number));
        if (owner && layer && number && *owner == *pid && *layer == level && *number > 0)
            dockWindows.insert(quint32(*number));
    }
}

std::optional<DockGeometry> DockMeter::visible()
{
    const double now = appClock().now();
    const double since = now - renewed;
    if ((last && since > 35) || (!last && since > 2) || (dockWindows.isEmpty() && since > 0.4)) {
        renew(now);
        if (!systemDock().process())
            return std::nullopt;
    }
    const Screens& displays = screens();
    for (const ScreenInfo& screen : displays.screens()) {
        const QRectF f = displays.flipped(screen.frame);
        if (!onDock(f.center().x(), f.top() + 10))
            continue;
        if (last && last->screen == f) {
            const double x0 = f.right() - (last->right - f.left());
            const double midX = f.center().x();
            if (onDock(x0 + 1, f.top() + 10) && !onDock(x0 - 1, f.top() + 10)
                && onDock(midX, f.top() + last->height - 1) && !onDock(midX, f.top() + last->height + 1)) {
                if (now - counted > 1) {
                    last->baseSlots = DockSlot::baseSlots();
                    counted = now;
                }
                return last;
            }
        }
        if (const auto geometry = measure(f, displays.flipped(screen.visibleFrame), now)) {
            last = geometry;
            return geometry;
        }
    }
    if (last) {
        renewed = distantPast;
        last.reset();
    }
    return std::nullopt;
}

std::optional<DockGeometry> DockMeter::measure(const QRectF& f, const QRectF& visibleFrame, double now)
{
    const double probeY = f.top() + 10;
    // The left edge, by bisection along the bottom.
    double lo = f.left();
    double hi = f.center().x();
    while (hi - lo > 1) {
        const double m = std::floor((lo + hi) * 0.5);
        if (onDock(m, probeY))
            hi = m;
        else
            lo = m;
    }
    const double left = hi;
    // The height, by bisection up the middle.
    const double midX = f.center().x();
    lo = 10;
    hi = 220;
    do {
        const double m = std::floor((lo + hi) * 0.5);
        if (onDock(midX, f.top() + m))
            lo = m;
        else
            hi = m;
    } while (hi - lo > 1);
    const double height = hi;
    if (height < 31 || height >= 220)
        return std::nullopt;
    // A Dock that does not hide keeps a strip of the screen free; one lower than
    // that strip is not the Dock.
    const double reserved = visibleFrame.top() - f.top();
    if (reserved > 0 && height < reserved - 3)
        return std::nullopt;
    const double right = f.right() - (left - f.left());
    DockGeometry geometry { f, right, height, DockSlot::baseSlots() };
    counted = now;
    if (geometry.minimized() >= std::max(geometry.baseSlots, 2.0))
        return std::nullopt;
    return geometry;
}
