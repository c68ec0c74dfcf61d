#include "tiling/TilingSurface.h"

#include <QMenu>

TilingSurface::TilingSurface() = default;
TilingSurface::~TilingSurface() = default;

void TilingSurface::render(const TilingSession&) { }
void TilingSurface::highlight(const std::optional<QRectF>&, std::optional<qint64>) { }
void TilingSurface::clear() { }
