// An application tile's press, drag and drop.
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/Fade.h"
#include "dock/internal/StripViews.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include <cmath>

// A left press settles what the strip is still doing and records where it began. Whether it is a
// click or a drag is left to mouseMoveEvent and mouseReleaseEvent.
void ShelfTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        rightPress(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        PointerView::mousePressEvent(event);
        return;
    }
    if (strip) {
        // A widget animation still running ends at once.
        std::function<void()> finish = std::exchange(strip->finishMotion, {});
        // The callback was taken out of the strip beforehand, so it runs once at most, and after
        // the motion has been cancelled.
        strip->cancelMotion();
        if (finish)
            finish();
        strip->waiting.cancel();
        if (strip->controller) {
            strip->controller->closePreview();
            strip->controller->closeStack();
        }
        // Stays set for the whole press; mouseReleaseEvent clears it.
        strip->busy = true;
    }
    fade(icon, 0.52);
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
        // A move of 3 and 4 is exactly 5 away and still a click; 4 and 4 is about 5.7 and starts
        // the drag. Going back to the origin afterwards does not end it.
        if (std::hypot(moved.x(), moved.y()) <= dragThreshold)
            return;
        dragging = true;
        const QPixmap image = icon->grab();
        strip->beginGhost(image, item.path());
        // The dimming passes from the icon to the whole tile, so the two opacities do not
        // multiply.
        fade(icon, 1);
        fade(this, 0.36);
    }
    // Only an application joins a folder; a kept file or folder shows the gap.
    const QString key = item.path();
    strip->dragAt(
        event->globalPosition(), { key }, SlotKey::isApplication(key), event->modifiers().testFlag(Qt::AltModifier));
}

void ShelfTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !origin) {
        PointerView::mouseReleaseEvent(event);
        return;
    }
    // The gesture's state is read before it is reset, since the branches below depend on it.
    const bool dragged = dragging;
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    const bool inside = rect().contains(event->position().toPoint());
    origin = std::nullopt;
    dragging = false;
    fade(this, 1);
    fade(icon, 1);
    // A guarded pointer, tested again at the end, because the calls below may take the strip away.
    QPointer<ShelfStrip> on = strip;
    if (!on)
        return;
    on->busy = false;
    QPointer<ShelfController> controller = on->controller.data();
    const ShelfItem dropped = item;
    const QString key = dropped.path();
    if (dragged) {
        const QPointF point = event->globalPosition();
        // Zone and position are measured before any call that could change the panel.
        const bool zone = on->inZone(point);
        const double x = on->panel ? on->panel->mapFromGlobal(point).x() : 0;
        // The drop may rebuild the strip and with it this tile: nothing of the
        // tile is touched after it.
        const std::optional<QString> target
            = !alt && SlotKey::isApplication(key) ? on->groupTarget(point, { key }) : std::nullopt;
        // The first taker wins: the hold, then a group, a side group, and the strip itself. A drop
        // that none of them takes, outside the strip's zone, removes the pin. Alt rules out
        // grouping, so such a drop on a tile goes on to the later choices.
        if (on->finishBottomDrag(point)) {
            // The hold beside the dock took the drop.
        } else if (target && controller) {
            controller->combine({ key }, *target, on);
        } else if (controller && controller->moveToSide({ key }, point, nullptr)) {
            // Into the side group under the pointer.
        } else if (zone) {
            on->moveSlot(key, x, alt);
        } else if (controller) {
            controller->removePin(dropped);
        }
    } else if (inside && controller) {
        // A release outside the tile without a drag does nothing beyond the exitSoon call below.
        // With widgets switched off, the widget click falls back to the ordinary one.
        if (expandsWidget(event->modifiers()) && !DockPrefs::dockWidgetsOff.value()) {
            controller->expand(key, on, false);
        } else {
            // The controller gets the tile's frame in screen coordinates.
            const QRectF frame(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
            controller->click(dropped, frame, on);
        }
    }
    if (on)
        on->exitSoon();
}
