#pragma once

#include "plugins/views/PluginSections.h"

#include <functional>

class PreviewAccess;
class ShelfController;
class QWidget;

// What the dock's settings view is handed, in its field order. The settings tab
// "Dock" and the "dock" plug-in's page build the view with the same fields.
struct ShelfOptionsFields {
    ShelfController* controller = nullptr;
    FlagSetting noticesOff { QStringLiteral("dockNoticesOff") };
    FlagSetting widgetsOff { QStringLiteral("dockWidgetsOff") };
    FlagSetting right { QStringLiteral("shelfRight") };
    NumberSetting size { QStringLiteral("shelfSize"), 52 };
    NumberSetting magnify { QStringLiteral("shelfMagnify"), 100 };
    FlagSetting extraMotion { QStringLiteral("dockExtraMotion") };
    FlagSetting all { QStringLiteral("shelfAll") };
    FlagSetting hide { QStringLiteral("shelfHide") };
    FlagSetting noCounts { QStringLiteral("shelfNoCounts") };
    FlagSetting noShots { QStringLiteral("shelfNoShots") };
    FlagSetting noMinimize { QStringLiteral("shelfNoMinimize") };
    bool ax = false; // whether the accessibility interface grants access, asked when built
    PreviewAccess* capture = nullptr;
};

// The dock's settings view. Until the dock's views exist nobody provides one and
// its places stay empty.
namespace ShelfOptions {
using View = std::function<QWidget*(const ShelfOptionsFields& fields, QWidget* parent)>;
void provide(View view);
ShelfOptionsFields fields();
// The provided view; nullptr while there is none.
QWidget* make(QWidget* parent);
} // namespace ShelfOptions
