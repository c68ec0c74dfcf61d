#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// SF Symbol names as the panel uses them, drawn from the bundled open icon set
// (share/delvane/icons: a table of ours maps each name to an icon of the set). A
// name without an icon gets a plain fallback glyph, so every call gives a picture.
namespace Symbols {

// The icon of `name` at `size` points in `colour`, for `devicePixelRatio`.
QPixmap pixmap(const QString& name, double size, const QColor& colour, double devicePixelRatio = 1.0);
// The same as a QIcon (for buttons), drawn at `size`.
QIcon icon(const QString& name, double size, const QColor& colour);
QIcon icon(const QString& name);

// Whether the set has an icon for `name` (false: the fallback glyph is drawn).
bool known(const QString& name);
// The SVG file drawn for `name`, empty when there is none.
QString file(const QString& name);

} // namespace Symbols
