#pragma once

#include "base/Setting.h"

// The settings of the plug-in registry, each key once with its type and default.
// (A plug-in's own values live under PluginInfo::settingsKey().)
namespace PluginPrefs {

// The ids of the plug-ins the user switched off.
inline const Setting<QStringList> disabledPlugins { QStringLiteral("disabledPlugins") };

} // namespace PluginPrefs
