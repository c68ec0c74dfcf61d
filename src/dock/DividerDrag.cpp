/*
 * Turns pointer height into dock size: base 48 pressed at y 900 gives 58 at 890, 96 at 800.
 */
#include "dock/DividerDrag.h"

#include <algorithm>
#include <cmath>

DividerDrag::DividerDrag(double base, double startY)
    : base(base)
    , startY(startY)
{
}

std::optional<double> DividerDrag::move(double y)
{
    const double size = std::clamp(std::round(base + (startY - y)), smallest, largest);
    if (live == size)
        return std::nullopt;
    live = size;
    return size;
}
