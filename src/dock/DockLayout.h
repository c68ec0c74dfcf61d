#pragma once

#include "dock/DockSections.h"

#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The geometry of one strip's last widget plan.
struct StripLayout {
    double icon = 0; // the tile icon size
    double step = 0; // from one slot to the next
    double search = 0; // the search field's width
    double width = 0; // the content width of the tiles and widgets
    double height = 0; // the strip's height
};

// Where a strip and its views go. Everything inside the strip is in the strip's
// own coordinates with the origin at its lower left, rounded to whole points
// with halves away from zero; screen rectangles are Qt's (origin top left).
namespace DockLayout {

// The size of a widget's icon, the search field's height and the measure of the
// island corners: min(max(round(icon × 0.8125), 22), icon − 2).
double widgetIcon(double icon);
// The side of an application tile's icon: the widget icon's, so that the visible
// artwork lines up with the search field.
inline double tileIcon(double icon)
{
    return widgetIcon(icon);
}
// The panel's rectangle on a screen (its full geometry) for a content width:
// centred above the bottom edge by the style's margin; in the taskbar look the
// whole width at the very bottom.
QRectF dockFrame(DockLook look, const QRectF& screen, double margin, double height, double width);
// The height of the auto-hide edge.
double styleMargin(DockLook look, double margin);
// The corner radius of the glass islands.
double islandRadius(DockLook look, const StripLayout& layout);

// The input of one layout pass.
struct Strip {
    DockLook look = DockLook::segmented;
    QRectF screen;
    double margin = 0;
    StripLayout layout;
    DockSections sections;
    QStringList slots;
    bool searchRight = false;
};

// What one layout pass gives every view of the strip.
struct Placement {
    double contentWidth = 0;
    QRectF frame; // on the screen
    double startX = 0;
    QList<double> slotEdges;
    QMap<QString, QRectF> widgetFrames;
    QMap<QString, double> tileX; // tiles and widget containers: x of the slot (their y is 0)
    QMap<QString, QRectF> buttons; // the downloads and trash buttons
    QRectF divider;
    bool dividerHidden = true;
    QRectF searchFrame;
    QList<QRectF> islands;
};

Placement place(const Strip& strip, const QMap<QString, double>& widths, double searchWidth);

// Where a slot's pop-ups attach, in the strip's coordinates: the slot's extent
// without the gap after it; the search frame for an unknown key or none.
QRectF anchor(const Strip& strip, const Placement& placement, const std::optional<QString>& key);

// The contents of the search field for its frame (x, y, w, h) with h the widget
// icon size, in the strip's coordinates except the glyph (the plate's).
struct SearchContents {
    double fraction = 0; // 0 collapsed … 1 fully open
    QRectF glyph;
    QRectF pin;
    bool pinHidden = true;
    double pinAlpha = 0;
    double fontSize = 12;
    // The text field for the height its line needs.
    QRectF field;
    double fieldAlpha = 0;
};
SearchContents searchContents(const QRectF& searchFrame, double fieldHeight);
// The search field's font size for the widget icon size.
double searchFont(double widgetIcon);

} // namespace DockLayout
