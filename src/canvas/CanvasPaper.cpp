/*
 * Paints the canvas background with its grid and window outlines, and turns mouse, wheel and pinch
 * input there into calls on the owner. The scale, phase, grid step and outlines are inputs; after
 * a change to them render() must run, since it prepares the grid tile and the stacking order that
 * paintEvent() and the hit tests use. Press, move and release share the pressed marker, the last
 * point and the resize under way, which the release clears. Points are in widget coordinates, box
 * sizes in plane units, and the scale converts between them.
 */
#include "canvas/CanvasPaper.h"

#include "canvas/CanvasDesktop.h"

#include <QBrush>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace {
// The first is the closest that grid lines may stand on screen. The other two bound a resize by
// the grip and are in plane units, so they do not depend on the zoom.
constexpr double leastCell = 14;
constexpr double minWidth = 200;
constexpr double minHeight = 120;

// Painted once at a fixed size; paintEvent() stretches the result over the widget, whatever its
// size.
QImage backgroundField()
{
    QImage image(900, 630, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 75 degrees from the x axis, upwards, across the whole image.
    const double angle = 75 * M_PI / 180;
    const QPointF centre(450, 315);
    // Half the image's extent along the gradient: about 116 + 304 = 421, so the end colours fall
    // exactly on two opposite corners. The sine is negated below because y grows downwards in the
    // image.
    const double reach = std::abs(450 * std::cos(angle)) + std::abs(315 * std::sin(angle));
    const QPointF along(std::cos(angle) * reach, -std::sin(angle) * reach);
    QLinearGradient linear(centre - along, centre + along);
    linear.setColorAt(0, QColor::fromRgbF(0.07f, 0.09f, 0.15f));
    linear.setColorAt(1, QColor::fromRgbF(0.14f, 0.24f, 0.29f));
    p.fillRect(image.rect(), linear);
    struct Glow {
        QPointF centre; // bottom-left origin, as the colour field was designed
        float r, g, b, a;
    };
    for (const Glow& glow : { Glow { { 90, 568 }, 0.13f, 0.49f, 0.51f, 0.64f },
             Glow { { 800, 480 }, 0.68f, 0.44f, 0.42f, 0.49f }, Glow { { 490, 20 }, 0.34f, 0.31f, 0.53f, 0.46f } }) {
        // Flips the y axis: 568 from the bottom becomes 62 from the top.
        const QPointF at(glow.centre.x(), 630 - glow.centre.y());
        QRadialGradient radial(at, 565);
        radial.setColorAt(0, QColor::fromRgbF(glow.r, glow.g, glow.b, glow.a));
        radial.setColorAt(1, QColor::fromRgbF(glow.r, glow.g, glow.b, 0));
        p.fillRect(image.rect(), radial);
    }
    return image;
}
} // namespace

CanvasPaper::CanvasPaper(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

bool CanvasPaper::isLocked(qint64 id) const
{
    return owner && owner->locked.contains(id);
}

void CanvasPaper::render()
{
    const double density = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    // A step of 0 means no grid. The zero tile count also forces a fresh tile once a grid is
    // chosen again.
    if (gridStep <= 0) {
        if (tileCount != 0) {
            tile_ = QImage();
            tileCount = 0;
        }
    } else {
        // Doubling would never bring zero or a negative cell up to leastCell, so such values are
        // replaced before the loop.
        double c = scale * double(gridStep);
        if (!(c > 0) || !std::isfinite(c))
            c = leastCell;
        // Thins a dense grid: step 32 at scale 0.2 gives 6.4, then 12.8, then 25.6, so every
        // fourth line remains.
        while (c < leastCell)
            c *= 2;
        // Keeps a tile between 192 and 384 points wide for cells below 192; larger cells get a
        // tile each. A cell of 25.6 gives 8 cells and 204.8 points.
        const int n = c < 24 ? 16 : c < 48 ? 8 : c < 96 ? 4 : c < 192 ? 2 : 1;
        const double side = c * n;
        // While the cell count and density stay the same, a tile is reused and merely stretched as
        // long as the cell is within 0.75 to 1.33 times the size it was drawn for. This spares a
        // redraw at each small zoom step.
        const double ratio = lastStep > 0 ? c / lastStep : 0;
        if (n != tileCount || density != lastDensity || ratio < 0.75 || ratio > 1.33)
            drawTile(c, n, side, density);
        tileSide = side;
        // The lines pass through the projected grid origin every c points.
        const auto start = [c](double at) {
            // Lines lie half a cell inside the tile, hence the shift by c / 2. The result is in
            // (-c, 0], so the first tile covers the edge. With phase 100 and c 32 it is -12, and
            // lines fall at 4, 36, 68 and 100.
            double x = std::fmod(at - c / 2, c);
            if (x > 0)
                x -= c;
            return x;
        };
        tileOrigin = QPointF(start(phase.x()), start(phase.y()));
    }
    // Markers of windows no longer outlined go; new ones come on top.
    markers.removeIf([this](qint64 id) { return !outlines.contains(id); });
    // The hash has no dependable order, so markers keeps the stacking order across calls.
    for (auto it = outlines.cbegin(); it != outlines.cend(); ++it)
        if (!markers.contains(it.key()))
            markers.append(it.key());
    update();
}

void CanvasPaper::drawTile(double cell, int cells, double side, double density)
{
    const int px = std::max(1, int(std::round(density * side)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // Leaving before the tile's values are recorded makes the next render() try again.
    if (image.isNull())
        return; // the previous tile stays
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(px / side, px / side);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.085f), 0.65));
        // Lines run through the cell centres, so none falls on a seam between tiles.
        for (int i = 0; i < cells; ++i) {
            const double at = cell * (i + 0.5);
            p.drawLine(QPointF(at, 0), QPointF(at, side));
            p.drawLine(QPointF(0, at), QPointF(side, at));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.16f));
        for (int j = 0; j < cells; ++j)
            for (int k = 0; k < cells; ++k)
                p.drawRect(QRectF(cell * (j + 0.5) - 0.8, cell * (k + 0.5) - 0.8, 1.6, 1.6));
    }
    tile_ = image;
    lastStep = cell;
    lastDensity = density;
    tileCount = cells;
    ++tileDraws;
}

// Searches from the end because paintEvent() draws the last marker on top.
std::optional<qint64> CanvasPaper::marker(const QPointF& point) const
{
    for (auto it = markers.crbegin(); it != markers.crend(); ++it) {
        const auto rect = outlines.constFind(*it);
        if (rect != outlines.cend() && rect->contains(point))
            return *it;
    }
    return std::nullopt;
}

// The area that catches the mouse, in the corner of the visible part, so it stays reachable when
// the outline runs off the paper. An empty result contains no point, which keeps locked windows
// from being resized.
QRectF CanvasPaper::grip(qint64 id) const
{
    const auto rect = outlines.constFind(id);
    if (rect == outlines.cend() || isLocked(id))
        return QRectF();
    const QRectF v = rect->intersected(QRectF(0, 0, width(), height()));
    if (v.width() >= 38 && v.height() >= 42)
        return QRectF(v.right() - 30, v.bottom() - 30, 30, 30);
    return QRectF();
}

// The mark painted inside grip()'s area. After the insets, 18 by 30 equals the 38 by 42 asked for
// there, so the mark shows exactly when the grip works; change both together.
QRectF CanvasPaper::drawnGrip(qint64 id) const
{
    const auto rect = outlines.constFind(id);
    if (rect == outlines.cend() || isLocked(id))
        return QRectF();
    const QRectF n = rect->intersected(QRectF(0, 0, width(), height())).adjusted(10, 6, -10, -6);
    if (n.width() < 18 || n.height() < 30)
        return QRectF();
    return QRectF(n.right() - 15, n.bottom() - 18, 18, 18);
}

// Placed in the visible part, so the name stays readable on an outline that is partly outside.
QRectF CanvasPaper::nameLine(qint64 id) const
{
    const auto rect = outlines.constFind(id);
    if (rect == outlines.cend())
        return QRectF();
    const QRectF n = rect->intersected(QRectF(0, 0, width(), height())).adjusted(10, 6, -10, -6);
    if (n.width() < 40 || n.height() < 15 || n.isEmpty())
        return QRectF();
    return QRectF(n.left(), n.top(), n.width(), 16);
}

void CanvasPaper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (field_.isNull())
        field_ = backgroundField();
    p.drawImage(QRectF(0, 0, width(), height()), field_);
    // The loops advance by tileSide, so a zero side would never end them.
    if (gridStep > 0 && tileCount != 0 && tileSide > 0) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (double y = tileOrigin.y(); y < height(); y += tileSide)
            for (double x = tileOrigin.x(); x < width(); x += tileSide)
                p.drawImage(QRectF(x, y, tileSide, tileSide), tile_);
        p.restore();
    }
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    for (qint64 id : std::as_const(markers)) {
        const QRectF rect = outlines.value(id);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.27f), 1));
        p.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.72f));
        // Half a point of inset keeps the one-point border inside the outline.
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const QRectF name = nameLine(id);
        if (!name.isEmpty() && owner) {
            p.setPen(Qt::white);
            const QString text = p.fontMetrics().elidedText(owner->label(id), Qt::ElideRight, int(name.width()));
            p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        const QRectF g = drawnGrip(id);
        if (!g.isEmpty()) {
            QPen pen(QColor::fromRgbF(1, 1, 1, 0.76f), 1.5);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const QPointF o = g.topLeft();
            p.drawLine(o + QPointF(13, 17), o + QPointF(17, 13));
            p.drawLine(o + QPointF(8, 17), o + QPointF(17, 8));
            p.drawLine(o + QPointF(3, 17), o + QPointF(17, 3));
        }
    }
}

void CanvasPaper::pointerShape(const QPointF& p)
{
    Qt::CursorShape shape = Qt::OpenHandCursor;
    // A grip ends the search, while an outline hit does not, because a later outline's grip may
    // still hold the point.
    for (auto it = outlines.cbegin(); it != outlines.cend(); ++it) {
        if (grip(it.key()).contains(p)) {
            shape = Qt::CrossCursor;
            break;
        }
        if (it->intersected(rect()).contains(p))
            shape = Qt::PointingHandCursor;
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CanvasPaper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const std::optional<qint64> id = marker(event->position());
        if (!id)
            return;
        std::unique_ptr<QMenu> menu = markerMenu(*id);
        // popup() returns at once, so the menu must outlive this function; it deletes itself on
        // closing.
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    candidate_ = marker(p);
    last_ = p;
    if (candidate_ && grip(*candidate_).contains(p) && owner && owner->plane.boxes.contains(*candidate_)
        && outlines.contains(*candidate_)) {
        // Size, point and outline are those at the press. Each move is computed from them, so
        // rounding or clamping does not add up.
        resizing_
            = Resizing { *candidate_, owner->plane.boxes.value(*candidate_).size(), p, outlines.value(*candidate_) };
        setCursor(Qt::CrossCursor);
    }
}

// Needs a resize under way. At scale 0.5, a box 400 wide dragged 50 to the right becomes 500;
// dragged 150 to the left it would be 100 and is held at 200.
QSizeF CanvasPaper::resized(const QPointF& p) const
{
    const double s = scale > 0 ? scale : 1;
    return QSizeF(std::max(resizing_->base.width() + (p.x() - resizing_->start.x()) / s, minWidth),
        std::max(resizing_->base.height() + (p.y() - resizing_->start.y()) / s, minHeight));
}

void CanvasPaper::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        pointerShape(p);
        return;
    }
    if (resizing_) {
        // Only the outline follows the drag; the owner learns the size on release.
        const QSizeF size = resized(p);
        const double s = scale > 0 ? scale : 1;
        // The top-left corner stays.
        outlines[resizing_->id] = QRectF(resizing_->rect.topLeft(), size * s);
        render();
        return;
    }
    if (!last_)
        return;
    // last_ stays at the press until the threshold is passed, so the first pan includes the
    // distance held back.
    const QPointF d = p - *last_;
    // From a marker the drag starts only once it has left the press by 4 points.
    if (candidate_ && std::hypot(d.x(), d.y()) < dragThreshold)
        return;
    // From here on it is a drag, and the release no longer counts as a click.
    candidate_.reset();
    setCursor(Qt::ClosedHandCursor);
    if (owner)
        owner->pan(d.x(), d.y(), std::nullopt);
    last_ = p;
}

void CanvasPaper::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    if (resizing_) {
        const QPointF d = p - resizing_->start;
        if (owner) {
            // A press on the grip that hardly moved counts as a click and reveals the window
            // instead of resizing it.
            if (std::hypot(d.x(), d.y()) >= clickSlack)
                owner->resizeOutline(resizing_->id, resized(p));
            else
                owner->reveal(resizing_->id);
        }
    } else if (candidate_ && marker(p) == candidate_ && owner) {
        owner->reveal(*candidate_);
    }
    last_.reset();
    candidate_.reset();
    resizing_.reset();
    pointerShape(p);
}

std::unique_ptr<QMenu> CanvasPaper::markerMenu(qint64 id)
{
    auto menu = std::make_unique<QMenu>();
    const bool fixed = isLocked(id);
    struct Item {
        const char* title;
        bool enabled;
    };
    // The position in this array is the tag that markerAction() acts on, so the order must match
    // there.
    const Item items[] = { { "Fenster anzeigen", true }, { "Vergrößern", !fixed }, { "Verkleinern", !fixed } };
    for (int tag = 0; tag < 3; ++tag) {
        QAction* action = menu->addAction(QString::fromUtf8(items[tag].title));
        action->setEnabled(items[tag].enabled);
        action->setData(tag);
        // The menu has no parent and may outlast the paper.
        QPointer<CanvasPaper> self(this);
        QObject::connect(action, &QAction::triggered, this, [self, id, tag] {
            if (self)
                self->markerAction(id, tag);
        });
    }
    return menu;
}

void CanvasPaper::markerAction(qint64 id, int tag)
{
    // The window may have gone while the menu was open.
    if (!owner || !owner->plane.boxes.contains(id))
        return;
    const QSizeF size = owner->plane.boxes.value(id).size();
    // The two factors undo each other: 400 grows to 500 and shrinks back to 400.
    if (tag == 0)
        owner->reveal(id);
    else
        owner->resizeOutline(id, size * (tag == 1 ? 1.25 : 0.8));
}

void CanvasPaper::wheelEvent(QWheelEvent* event)
{
    if (!owner)
        return;
    const bool precise = !event->pixelDelta().isNull();
    // Pixel deltas are used as they are. Otherwise 120 units make one wheel notch, which pans 15
    // points or zooms by exp(0.135), about 1.14; the exponential makes equal turns up and down
    // cancel out.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    const double m = precise ? 1 : 15;
    // ⌘ is Control.
    if (event->modifiers() & Qt::ControlModifier)
        owner->zoom(std::exp(m * delta.y() * 0.009), event->globalPosition());
    else
        owner->pan(m * delta.x(), m * delta.y(), std::nullopt);
}

bool CanvasPaper::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // The gesture reports the change in scale, so 0.02 becomes a factor of 1.02.
        if (gesture->gestureType() == Qt::ZoomNativeGesture && owner)
            owner->zoom(gesture->value() + 1, gesture->globalPosition());
        return true;
    }
    return QWidget::event(event);
}
