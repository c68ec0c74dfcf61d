#pragma once

#include "base/Setting.h"

// The settings of the own dock, each key once with its type and default.
namespace DockPrefs {

// true: the own dock was on at the last quit and comes back at launch.
inline const Setting<bool> shelfMode { QStringLiteral("shelfMode"), false };
// true: the search bar was pinned into the system Dock when the own dock started.
inline const Setting<bool> shelfWasPinned { QStringLiteral("shelfWasPinned"), false };
// true: the search bar is to be pinned into the system Dock again at the next launch.
inline const Setting<bool> dockResume { QStringLiteral("dockResume"), false };
inline const Setting<bool> dockNoticesOff { QStringLiteral("dockNoticesOff"), false };
inline const Setting<bool> dockWidgetsOff { QStringLiteral("dockWidgetsOff"), false };
inline const Setting<bool> shelfRight { QStringLiteral("shelfRight"), false };
// The tile size in points.
inline const Setting<double> shelfSize { QStringLiteral("shelfSize"), 52 };
// The magnified tile size, in percent.
inline const Setting<double> shelfMagnify { QStringLiteral("shelfMagnify"), 100 };
inline const Setting<bool> dockExtraMotion { QStringLiteral("dockExtraMotion"), false };
inline const Setting<bool> shelfAll { QStringLiteral("shelfAll"), false };
inline const Setting<bool> shelfHide { QStringLiteral("shelfHide"), false };
inline const Setting<bool> shelfNoCounts { QStringLiteral("shelfNoCounts"), false };
inline const Setting<bool> shelfNoShots { QStringLiteral("shelfNoShots"), false };
inline const Setting<bool> shelfNoMinimize { QStringLiteral("shelfNoMinimize"), false };

} // namespace DockPrefs
