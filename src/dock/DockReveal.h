#pragma once

#include "dock/DockLayout.h"
#include "dock/WidgetSource.h"

#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

class DockGlassFace;
class DockWidget;
class ShelfStrip;

// The container of an expanded widget on a strip: a glass plate that starts
// under the tile's icon and runs on to the right for the widget's width, the
// icon shrinking into the plate's left end, and the widget's small form in a
// clipping view over the rest of the plate. Main thread.
class DockReveal {
public:
    // Where everything goes for a slot at `x` and a widget of `width`. Plate and
    // mask are in the strip's coordinates (origin lower left); the icon's square
    // and frame in the tile's.
    struct Place {
        QRectF plate;
        double alpha = 0; // min(width / 65, 1)
        QRectF mask; // on device pixels of the scale
        QRectF square; // the icon square inset by max(round(g × 0.095), 2)
        QRectF symbol; // the icon's frame, between its natural one and the square
        double badgeY = 0; // top-left y of the badge in the tile
    };
    static Place place(const StripLayout& layout, double pixelScale, double x, double width, const QRectF& natural,
        const QRectF& originalBadge);

    // The clip of the widget part: a rectangle of `size` whose two right-hand
    // corners are rounded by `radius`.
    static QRegion rightRounded(const QSize& size, double radius);

    DockReveal(WidgetSource source, ShelfStrip* strip, double width, QWidget* body);
    // Takes the container down: the icon and badge go back, plate and mask go.
    ~DockReveal();
    DockReveal(const DockReveal&) = delete;
    DockReveal& operator=(const DockReveal&) = delete;

    // Positions the container for a slot whose left edge is at `x`.
    void place(double x, double width);
    // The hosted widget's width for a widget of `width`.
    void setWidth(double width);
    // The plate's width less the glyph, at least 0.
    double width() const;
    // Lays the notice sender's portrait over `tile`, or takes it away (none, a
    // notice of another slot or without a sender).
    void portrait(const std::optional<DockNotice>& notice, QWidget* tile);

    QPointer<DockGlassFace> plate;
    QPointer<QWidget> mask;
    QPointer<DockWidget> view;
    WidgetSource source;
    StripLayout layout;
    QPointer<QWidget> symbol;
    QRectF natural;
    double pixelScale = 1;
    QPointer<QWidget> badge;
    QRectF originalBadge;
    // The sender's portrait over the tile while a notice shows.
    QPointer<QWidget> avatar;

private:
    void placeAvatar();
    QPointer<QWidget> avatarTile_;
    QPointer<ShelfStrip> strip_;
};
