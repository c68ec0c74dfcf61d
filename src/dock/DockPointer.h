#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QWidget;

// The arrow panels that point from a pop-up at its dock tile: small windows of
// their own at the pop-up's level, which follow it out and go with it.
class DockPointer {
public:
    // Removes and hides the arrows attached to a window.
    static void clear(QWidget* window);
    // A downward arrow under `panel` pointing at the screen x (replacing its
    // arrows), drawn in the pop-up's glass, or in `fill` for a pop-up with a
    // plate of its own.
    static void attach(QWidget* panel, double x, const QColor& fill = QColor());
    // Moves `panel` beside a side folder (its screen rectangle) on its screen's
    // available area and attaches a sideways arrow pointing at the folder.
    static void beside(QWidget* panel, const QRectF& folder, const QRectF& available);
    // The arrows attached to a window now (tests look at them).
    static QList<QWidget*> arrows(const QWidget* window);

    // The arrow window's size pointing down (pointing sideways it is turned).
    static constexpr double width = 32;
    static constexpr double height = 14;

    // Where a downward arrow under a pop-up (its screen frame) pointing at a
    // screen x goes: at least 34 points inside the pop-up, overlapping its
    // bottom edge by 1 point.
    static QRectF attachFrame(const QRectF& popup, double x);
    // A pop-up of this size beside a side folder (its screen rectangle) on a
    // screen's available area, and its sideways arrow: right of a folder in the
    // left half of the screen, left of one in the right half.
    struct Beside {
        QRectF popup;
        QRectF arrow;
        bool sideRight = false; // the folder lies in the right half, the arrow points right
    };
    static Beside besideFrames(const QSizeF& popup, const QRectF& folder, const QRectF& available);
};
