#pragma once

#include <QRectF>
#include <QSizeF>

// The marks on an application tile, in the tile's coordinates (origin top
// left): the dot of a running application midway below the icon and the
// window-count badge at the top right.
namespace ShelfTileMarks {

// None for a count of 1 or less; 17 wide below 10 windows, else 23; 16 high.
QRectF badge(int count, const QSizeF& tile);
// 4 × 4 at the tile's middle, midway in the room below an icon of side `icon`.
QRectF dot(const QSizeF& tile, double icon);

} // namespace ShelfTileMarks
