// An application tile's press, drag and drop.
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include <cmath>

namespace {
void fade(QWidget* view, double alpha)
{
    if (alpha >= 1) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(alpha);
    view->setGraphicsEffect(effect);
}
} // namespace

void ShelfTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PointerView::mousePressEvent(event);
        return;
    }
    if (strip) {
        if (strip->controller) {
            strip->controller->closePreview();
            strip->controller->closeStack();
        }
        strip->busy = true;
    }
    fade(icon, 0.52);
    pressed_ = event->modifiers() == Qt::NoModifier;
    origin = event->scenePosition();
    dragging = false;
    event->accept();
}

void ShelfTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!origin || !strip)
        return;
    if (!dragging) {
        const QPointF moved = event->scenePosition() - *origin;
        if (std::hypot(moved.x(), moved.y()) <= dragThreshold)
            return;
        dragging = true;
        const QPixmap image = icon->grab();
        strip->beginGhost(image, item.path());
        fade(icon, 1);
        fade(this, 0.36);
    }
    const QPointF point = event->globalPosition();
    strip->moveGhost(point);
    if (strip->inZone(point) && strip->panel)
        strip->previewInsertion(strip->insertion(strip->panel->mapFromGlobal(point).x()));
    else
        strip->previewInsertion(std::nullopt);
}

void ShelfTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !origin) {
        PointerView::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = dragging;
    const bool plain = pressed_ && !dragged && rect().contains(event->position().toPoint());
    pressed_ = false;
    origin = std::nullopt;
    dragging = false;
    fade(this, 1);
    fade(icon, 1);
    QPointer<ShelfStrip> on = strip;
    if (!on)
        return;
    on->busy = false;
    if (dragged) {
        const QPointF point = event->globalPosition();
        const bool inside = on->inZone(point);
        const bool separate = event->modifiers().testFlag(Qt::AltModifier);
        const ShelfItem dropped = item;
        const double x = on->panel ? on->panel->mapFromGlobal(point).x() : 0;
        // The drop may rebuild the strip and with it this tile: nothing of the
        // tile is touched after it.
        const bool held = on->finishBottomDrag(point);
        if (!held && inside)
            on->moveSlot(dropped.path(), x, separate);
        else if (!held && on->controller)
            on->controller->removePin(dropped);
    } else if (plain && on->controller) {
        const QRectF frame(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
        on->controller->click(item, frame, on);
    }
    if (on)
        on->exitSoon();
}
