#pragma once

#include "plugins/views/PluginSections.h"

#include <functional>

class Model;
class TilingSession;
class QWidget;

// What the tiling window manager's settings view is handed, in its field order.
struct TilingOptionsFields {
    TilingSession* session = nullptr;
    Model* m = nullptr;
    FlagSetting barOff { QStringLiteral("tilingBarOff") };
    FlagSetting glowOff { QStringLiteral("tilingNoGlow") };
    FlagSetting keysOff { QStringLiteral("tilingKeysOff") };
    FlagSetting noMotion { QStringLiteral("tilingNoMotion") };
    FlagSetting cli { QStringLiteral("tilingCLI") };
    FlagSetting swipe { QStringLiteral("tilingSwipe") };
    NumberSetting gap { QStringLiteral("tilingGap"), 12, true };
};

// The tiling settings view at the top of the "tiling" plug-in's page. Until the
// view exists nobody provides one and its place stays empty.
namespace TilingOptions {
using View = std::function<QWidget*(const TilingOptionsFields& fields, QWidget* parent)>;
void provide(View view);
TilingOptionsFields fields(Model& m);
QWidget* make(Model& m, QWidget* parent);
} // namespace TilingOptions
