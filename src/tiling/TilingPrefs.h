#pragma once

#include "base/Setting.h"

// The settings of the tiling window manager, each key once with its type and default.
namespace TilingPrefs {

inline const Setting<bool> tilingBarOff { QStringLiteral("tilingBarOff"), false,
    { .label = QStringLiteral("Arbeitsbereichsleiste"), .shownInverted = true } };
inline const Setting<bool> tilingNoGlow { QStringLiteral("tilingNoGlow"), false,
    { .label = QStringLiteral("Fokus kurz hervorheben"), .shownInverted = true } };
inline const Setting<bool> tilingKeysOff { QStringLiteral("tilingKeysOff"), false,
    { .label = QStringLiteral("Globale Tastenkürzel im aktiven Layout"), .shownInverted = true } };
inline const Setting<bool> tilingNoMotion { QStringLiteral("tilingNoMotion"), false,
    { .label = QStringLiteral("Spalten animieren"), .shownInverted = true } };
inline const Setting<bool> tilingCLI { QStringLiteral("tilingCLI"), false,
    { .label = QStringLiteral("Lokale CLI erlauben") } };
inline const Setting<bool> tilingSwipe { QStringLiteral("tilingSwipe"), false,
    { .label = QStringLiteral("⌥ + horizontal auf dem Trackpad scrollen") } };
// The gap between windows in points (used clamped to its range).
inline const Setting<qint64> tilingGap { QStringLiteral("tilingGap"), 12,
    { .label = QStringLiteral("Abstand"), .range = SettingRange { 0, 36, 2 } } };
// Bundle identifiers whose windows are never taken over.
inline const Setting<QStringList> tilingExcluded { QStringLiteral("tilingExcluded"), {} };
// Bundle identifier → workspace number (1 to 10) that new windows go to; read raw,
// since only a dictionary of whole numbers counts.
inline const Setting<QJsonValue> tilingRoutes { QStringLiteral("tilingRoutes"), QJsonValue() };

} // namespace TilingPrefs
