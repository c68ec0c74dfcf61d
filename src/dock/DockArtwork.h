#pragma once

#include "dock/DockQuickAction.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

// The pictures of the dock's tools: an application shows its own icon; every
// other tool a rounded square of a colour gradient with a white line glyph, drawn
// by us at whatever size it is shown (128 points is its natural size).
namespace DockArtwork {

inline constexpr double side = 128;
inline constexpr int cacheLimit = 96;

// The artwork of a tool id with its fallback symbol and its name; made once per
// id, symbol and name (at most 96 are kept).
QIcon image(const QString& id, const QString& icon, const QString& title);
// A tool's icon: an application's own, a plug-in command's its plug-in's, else
// the artwork above. Main thread only.
QIcon toolImage(const ShortcutTool& tool);

// What the artwork is made of, for an artwork key (the id without "cmd:").
QString artworkKey(const QString& id);
QList<QColor> gradient(const QString& key);
// The SVG document of the key's glyph; empty when it has none of its own.
QByteArray glyphDocument(const QString& key);
// A number as the shortest text that reads back as the same double.
QString shortest(double value);

} // namespace DockArtwork
