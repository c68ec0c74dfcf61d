#pragma once

#include "base/Setting.h"

// The settings of the canvas desktop, each key once with its type and default.
namespace CanvasPrefs {

// The surface draws the grid.
inline const Setting<bool> canvasShowGrid { QStringLiteral("canvasShowGrid"), false };
// The grid step: 0 (no grid), 16, 32, 64 or 128; any other value counts as 32.
inline const Setting<qint64> canvasGridSize { QStringLiteral("canvasGridSize"), 32 };

} // namespace CanvasPrefs
