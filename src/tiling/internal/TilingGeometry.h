#pragma once

#include <QRectF>

#include <algorithm>
#include <cmath>

// The two roundings of the tiling layouts.
namespace tiling {

// To the nearest whole point, halves away from zero.
inline double roundPoint(double value)
{
    return std::round(value);
}

// The smallest rectangle with whole-point edges that holds (x, y, width, height).
// Edges a rounding error away from a whole point count as on it, so that a sum
// of exact thirds does not grow a frame by a point.
inline QRectF snap(double x, double y, double width, double height)
{
    constexpr double slack = 1e-6;
    const double left = std::floor(x + slack);
    const double top = std::floor(y + slack);
    const double right = std::max(std::ceil(x + width - slack), left);
    const double bottom = std::max(std::ceil(y + height - slack), top);
    return QRectF(left, top, right - left, bottom - top);
}

// An area that can hold a frame: positive and finite in both directions.
inline bool usable(const QRectF& area)
{
    return area.width() > 0 && area.height() > 0 && std::isfinite(area.x()) && std::isfinite(area.y())
        && std::isfinite(area.width()) && std::isfinite(area.height());
}

} // namespace tiling
