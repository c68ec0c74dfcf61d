#pragma once

#include "base/Setting.h"
#include "tiling/TilingPrefs.h"

#include <functional>

class Model;
class TilingSession;
class QWidget;

// What the tiling window manager's settings view is handed, in its field order.
struct TilingOptionsFields {
    TilingSession* session = nullptr;
    Model* m = nullptr;
    Setting<bool> barOff = TilingPrefs::tilingBarOff;
    Setting<bool> glowOff = TilingPrefs::tilingNoGlow;
    Setting<bool> keysOff = TilingPrefs::tilingKeysOff;
    Setting<bool> noMotion = TilingPrefs::tilingNoMotion;
    Setting<bool> cli = TilingPrefs::tilingCLI;
    Setting<bool> swipe = TilingPrefs::tilingSwipe;
    Setting<qint64> gap = TilingPrefs::tilingGap;
};

// The tiling settings view at the top of the "tiling" plug-in's page. Until the
// view exists nobody provides one and its place stays empty.
namespace TilingOptions {
using View = std::function<QWidget*(const TilingOptionsFields& fields, QWidget* parent)>;
void provide(View view);
TilingOptionsFields fields(Model& m);
QWidget* make(Model& m, QWidget* parent);
} // namespace TilingOptions
