/*
 * Builds and moves the glass plate that grows out of a dock tile to hold a widget. The static
 * place() computes the geometry from layout, scale, offset and width; the member place() applies
 * it to the plate, the clip, the tile's icon and its badge. The constructor records where icon and
 * badge stood, the computation starts from those values, and the destructor puts them back.
 * Widgets are held through QPointer because the strip's views can disappear first. A notice
 * sender's portrait can lie over the tile and is repositioned with each placement.
 */
#include "dock/DockReveal.h"

#include "dock/DockGlassFace.h"
#include "dock/DockNoticeView.h"
#include "dock/DockPrefs.h"
#include "dock/DockToolTile.h"
#include "dock/DockWidget.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"
#include "platform/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

QRegion DockReveal::rightRounded(const QSize& size, double radius)
{
    // Only the right-hand corners: the left side meets the tile.
    const double w = size.width();
    const double h = size.height();
    // The radius is held to half the shorter side so that the two arcs can't overlap on a narrow
    // clip.
    const double r = std::min({ radius, w / 2, h / 2 });
    if (w <= 0 || h <= 0)
        return QRegion(0, 0, 1, 1);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w - r, 0);
    // Qt counts angles counterclockwise, so the negative sweeps run clockwise: from the top edge
    // to the right side, then from there to the bottom.
    path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(0, h);
    path.closeSubpath();
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

DockReveal::Place DockReveal::place(
    const StripLayout& layout, double s, double x, double width, const QRectF& natural, const QRectF& originalBadge)
{
    const double g = DockLayout::widgetIcon(layout.icon);
    Place out;
    // With step 60, height 70, a glyph of 48, x 100 and width 130, the plate starts at (106, 11)
    // and measures 178 by 48.
    out.plate = QRectF((layout.step - g) / 2 + x, (layout.height - g) / 2, g + width, g);
    const double p = std::min(width / 65, 1.0);
    out.alpha = std::max(p, 0.0);
    s = s > 0 ? s : 1;
    // Leaves 2 points after the glyph and 1 before the plate's end, rounded inwards to device
    // pixels. The plate above at scale 2 gives a left edge of 156 and a width of 127, which is the
    // widget's width less 3.
    const double left = std::ceil(s * (out.plate.left() + g + 2)) / s;
    const double bottom = std::ceil(s * out.plate.top()) / s;
    out.mask = QRectF(
        left, bottom, std::max(out.plate.right() - left - 1, 0.0), std::floor(s * out.plate.bottom()) / s - bottom);
    const QRectF square((layout.step - g) / 2, (layout.height - g) / 2, g, g);
    // A glyph of 48 gives an inset of 5, so the icon's final square is 38 wide; for small glyphs
    // the inset stays at 2.
    const double inset = std::max(std::round(g * 0.095), 2.0);
    out.square = square.adjusted(inset, inset, -inset, -inset);
    const double q = out.alpha;
    // Corner and side move together from the natural frame (alpha 0) to the inset square (alpha
    // 1). The side follows the heights alone, so the result is square even if the natural frame
    // isn't.
    const QPointF origin = natural.topLeft() + q * (out.square.topLeft() - natural.topLeft());
    const double side = natural.height() + q * (out.square.height() - natural.height());
    out.symbol = QRectF(origin, QSizeF(side, side));
    // In the tile's coordinates (origin top left) the badge stays below the
    // square's top edge.
    out.badgeY = std::max(square.top(), originalBadge.top());
    return out;
}

DockReveal::DockReveal(WidgetSource from, ShelfStrip* strip, double width, QWidget* body)
    : source(std::move(from))
    , strip_(strip)
{
    // The layout is copied once; later placements use this copy even if the strip's own layout
    // changes.
    layout = strip->layout.value_or(StripLayout {});
    const QScreen* screen = strip->panel ? strip->panel->screen() : nullptr;
    pixelScale = screen ? screen->devicePixelRatio() : 1;
    const double g = DockLayout::widgetIcon(layout.icon);
    auto* face = new DockGlassFace(QRectF(), g * 0.26, false, true, body);
    face->setAccessibleName(QString());
    plate = face;

    // An application tile provides only its icon, a tool tile its plate and dot. For other tiles
    // both stay null and the steps that move them are skipped.
    QWidget* tile = strip->tile(source.key);
    if (auto* app = qobject_cast<ShelfTile*>(tile)) {
        symbol = app->icon;
    } else if (auto* tool = qobject_cast<DockToolTile*>(tile)) {
        symbol = tool->plate.data();
        badge = tool->dot.data();
    }
    if (badge)
        originalBadge = badge->geometry();
    if (symbol)
        natural = symbol->geometry();

    auto* clip = new QWidget(body);
    clip->setAttribute(Qt::WA_TranslucentBackground);
    mask = clip;
    auto* widget = new DockWidget(source, false, strip->widgetVisibility.get(), clip);
    // The 3 points are the gaps that place() leaves around the clip; setWidth takes off the same
    // amount.
    widget->setGeometry(0, 0, int(std::max(width - 3, 1.0)), int(g));
    view = widget;

    // The plate lies under the tile so the icon stays visible on it, while the clip with the
    // widget goes on top.
    if (tile)
        face->stackUnder(tile);
    else
        face->raise();
    clip->raise();
    face->show();
    widget->show();
    clip->show();
}

DockReveal::~DockReveal()
{
    delete avatar.data();
    if (symbol)
        symbol->setGeometry(natural.toRect());
    // Only the height is restored, since place() never changes the badge's x.
    if (badge)
        badge->move(badge->x(), int(originalBadge.y()));
    delete plate.data();
    // The hosted widget is a child of the clip and is deleted with it.
    delete mask.data();
}

void DockReveal::setWidth(double width)
{
    if (view)
        view->resize(int(std::max(width - 3, 1.0)), view->height());
}

double DockReveal::width() const
{
    if (!plate)
        return 0;
    // Undoes the glyph plus width of place(). It reads whole-pixel geometry, so it can differ
    // slightly from the width that was set.
    return std::max(plate->width() - DockLayout::widgetIcon(layout.icon), 0.0);
}

void DockReveal::place(double x, double width)
{
    if (!strip_ || !plate || !mask)
        return;
    const Place at = place(layout, pixelScale, x, width, natural, originalBadge);
    plate->setGeometry(strip_->toView(at.plate).toAlignedRect());
    // The opacity effect exists only while the plate fades in; at full alpha it is removed, and Qt
    // deletes it.
    if (at.alpha < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(plate->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(plate);
            plate->setGraphicsEffect(effect);
        }
        effect->setOpacity(at.alpha);
    } else if (plate->graphicsEffect()) {
        plate->setGraphicsEffect(nullptr);
    }
    mask->setGeometry(strip_->toView(at.mask).toAlignedRect());
    mask->setVisible(at.mask.width() >= 1);
    // Built from the size just set, so it must follow setGeometry.
    mask->setMask(rightRounded(mask->size(), DockLayout::widgetIcon(layout.icon) * 0.26));
    if (view)
        view->resize(view->width(), mask->height());
    if (symbol)
        symbol->setGeometry(at.symbol.toAlignedRect());
    if (badge && !badge->isHidden())
        badge->move(badge->x(), int(std::round(at.badgeY)));
    placeAvatar();
}

void DockReveal::portrait(const std::optional<DockNotice>& notice, QWidget* tile)
{
    // The old portrait always goes first, and updateBadge lets the tile decide about the dot that
    // was hidden for it.
    if (avatar) {
        delete avatar.data();
        avatar = nullptr;
        if (auto* tool = qobject_cast<DockToolTile*>(tile))
            tool->updateBadge();
    }
    if (!notice || notice->key != source.key || !notice->sender || !mask || !mask->parentWidget() || !tile)
        return;
    auto* frame = new QWidget(mask->parentWidget());
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setObjectName(QStringLiteral("portrait"));
    avatar = frame;
    avatarTile_ = tile;
    if (auto* tool = qobject_cast<DockToolTile*>(tile))
        if (tool->dot)
            tool->dot->hide();
    // The frame gets its size before the glyph is made, because the glyph takes over the frame's
    // rectangle.
    placeAvatar();
    auto* glyph = new PortraitGlyph(*notice->sender, notice->photo, frame);
    glyph->setGeometry(frame->rect());
    frame->raise();
    frame->show();
    glyph->show();
    if (DockPrefs::dockExtraMotion.value() && !reduceMotion()) {
        // The portrait slides in from below.
        auto* arrive = new QVariantAnimation(glyph);
        arrive->setStartValue(double(frame->height()));
        arrive->setEndValue(0.0);
        arrive->setDuration(180);
        arrive->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(arrive, &QVariantAnimation::valueChanged, glyph,
            [glyph](const QVariant& value) { glyph->move(0, int(std::lround(value.toDouble()))); });
        // Moved down before the start, so it isn't first shown in its final place. The animation
        // belongs to the glyph and ends with it.
        glyph->move(0, frame->height());
        arrive->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void DockReveal::placeAvatar()
{
    if (!avatar || !avatarTile_)
        return;
    const double g = DockLayout::widgetIcon(layout.icon);
    const double inset = std::max(std::round(g * 0.095), 2.0);
    const QRectF tileFrame(avatarTile_->geometry());
    // The same inset square as in place(), but offset by the tile's position, because the portrait
    // is a sibling of the clip and not a child of the tile.
    const QRectF square(tileFrame.left() + (layout.step - g) / 2, tileFrame.top() + (layout.height - g) / 2, g, g);
    const QRect at = square.adjusted(inset, inset, -inset, -inset).toAlignedRect();
    avatar->setGeometry(at);
    // Children are resized but not moved, so a slide in progress goes on.
    for (QWidget* child : avatar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->resize(at.size());
    // The rounded frame behind the portrait, in the window's background colour.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), at.size()), at.height() * 0.26, at.height() * 0.26);
    avatar->setMask(QRegion(path.toFillPolygon().toPolygon()));
    avatar->setAutoFillBackground(true);
}
