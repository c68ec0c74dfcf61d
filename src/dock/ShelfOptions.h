#pragma once

#include "base/Setting.h"
#include "dock/DockPrefs.h"

#include <functional>

class PreviewAccess;
class ShelfController;
class QWidget;

// What the dock's settings view is handed, in its field order. The settings tab
// "Dock" and the "dock" plug-in's page build the view with the same fields.
struct ShelfOptionsFields {
    ShelfController* controller = nullptr;
    Setting<bool> noticesOff = DockPrefs::dockNoticesOff;
    Setting<bool> widgetsOff = DockPrefs::dockWidgetsOff;
    Setting<bool> right = DockPrefs::shelfRight;
    Setting<double> size = DockPrefs::shelfSize;
    Setting<double> magnify = DockPrefs::shelfMagnify;
    Setting<bool> extraMotion = DockPrefs::dockExtraMotion;
    Setting<bool> all = DockPrefs::shelfAll;
    Setting<bool> hide = DockPrefs::shelfHide;
    Setting<bool> noCounts = DockPrefs::shelfNoCounts;
    Setting<bool> noShots = DockPrefs::shelfNoShots;
    Setting<bool> noMinimize = DockPrefs::shelfNoMinimize;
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
