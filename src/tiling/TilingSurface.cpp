#include "tiling/TilingSurface.h"

void TilingSurface::render(const TilingSession&) { }
void TilingSurface::highlight(const std::optional<QRectF>&, std::optional<qint64>) { }
void TilingSurface::clear() { }
