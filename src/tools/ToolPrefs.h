#pragma once

#include "base/Setting.h"

// The settings of the quick tools, each key once with its type and default.
namespace ToolPrefs {

// true: the clipboard history records what is copied.
inline const Setting<bool> clipRecord { QStringLiteral("clipRecord"), false };
// The time tracker's periods, newest first: a JSON list of {"label", "start",
// "seconds"}, or the same list as JSON text.
inline const Setting<QJsonValue> timeHistory { QStringLiteral("timeHistory") };

} // namespace ToolPrefs
