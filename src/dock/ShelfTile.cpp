#include "dock/ShelfTile.h"

#include <algorithm>
#include <cmath>

namespace ShelfTileMarks {

QRectF badge(int count, const QSizeF& tile)
{
    if (count <= 1)
        return {};
    const double width = count < 10 ? 17 : 23;
    // Its bottom edge 20 below the tile's top counted from the bottom, 16 high.
    return QRectF(tile.width() - width, 4, width, 16);
}

QRectF dot(const QSizeF& tile, double icon)
{
    const double fromBottom = std::max(std::floor(((tile.height() - icon) / 2 - 4) / 2), 1.0);
    return QRectF(std::floor(tile.width() / 2) - 2, tile.height() - fromBottom - 4, 4, 4);
}

} // namespace ShelfTileMarks
