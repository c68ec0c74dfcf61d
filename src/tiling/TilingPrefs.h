#pragma once

#include "base/Setting.h"

// The settings of the tiling window manager, each key once with its type and default.
namespace TilingPrefs {

inline const Setting<bool> tilingBarOff { QStringLiteral("tilingBarOff"), false };
inline const Setting<bool> tilingNoGlow { QStringLiteral("tilingNoGlow"), false };
inline const Setting<bool> tilingKeysOff { QStringLiteral("tilingKeysOff"), false };
inline const Setting<bool> tilingNoMotion { QStringLiteral("tilingNoMotion"), false };
inline const Setting<bool> tilingCLI { QStringLiteral("tilingCLI"), false };
inline const Setting<bool> tilingSwipe { QStringLiteral("tilingSwipe"), false };
// The gap between windows in points (used clamped to 0 … 36).
inline const Setting<qint64> tilingGap { QStringLiteral("tilingGap"), 12 };

} // namespace TilingPrefs
