#pragma once

#include "base/Setting.h"

// The settings of the quick tools, each key once with its type and default.
namespace ToolPrefs {

// true: the clipboard history records what is copied.
inline const Setting<bool> clipRecord { QStringLiteral("clipRecord"), false };
// The time tracker's finished timings, newest first: the UTF-8 JSON text of a list
// of {"label", "start", "seconds"}, "start" in seconds since 1 January 2001 UTC.
inline const Setting<QByteArray> timeHistory { QStringLiteral("timeHistory") };
// A stored history that could not be read, exactly as it was: kept here before
// the next finished timing writes a new history over it.
inline const Setting<QByteArray> timeHistoryUnreadable { QStringLiteral("timeHistoryUnreadable") };

} // namespace ToolPrefs
