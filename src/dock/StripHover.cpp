// What the pointer coming and going does to a strip: the window preview of a
// hovered tile, the leave check, and hiding and showing an auto-hiding strip.
#include "dock/DockHover.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/HoverViews.h"
#include "dock/internal/StripViews.h"
#include "panel/AppShell.h"

#include <QCursor>

namespace {

// From leaving a part of the dock to the check whether it hides.
constexpr double leaveDelay = 0.26;

QRectF screenRect(const QWidget* view)
{
    return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size()));
}

} // namespace

void ShelfStrip::watchTile(ShelfTile* tile)
{
    QPointer<ShelfTile> view(tile);
    tile->enter = [this, view] {
        if (!view)
            return;
        if (lens)
            lens->begin(view->icon, this, view->item.path());
        hover(view);
    };
    tile->leave = [this, view] {
        if (!view)
            return;
        // The pointer still on the tile: a window that came over it (the lens,
        // where the window system does not let the pointer through) took it.
        if (screenRect(view).contains(QPointF(QCursor::pos())) && view->window()->isVisible())
            return;
        if (lens && lens->face() == view->icon)
            lens->clear();
        if (hovered == view->index) {
            hovered.reset();
            waiting.cancel();
            exitSoon();
        }
    };
}

void ShelfStrip::hover(ShelfTile* tile)
{
    // 1.
    leaving.cancel();
    leaving = {};
    // 2.
    if (!tile || !controller)
        return;
    ShelfController& c = *controller;
    if (motion.active() || busy || c.stack || c.inputStrip == this)
        return;
    // 3.
    hovered = tile->index;
    waiting.cancel();
    // 4. Its preview shows already.
    if (c.preview && c.preview->strip == this && c.preview->item.path() == tile->item.path())
        return;
    // 5.
    c.closePreview();
    // 6. Only a loaded style says how long the pointer rests first.
    if (!c.style)
        return;
    QPointer<ShelfStrip> self(this);
    QPointer<ShelfTile> target(tile);
    waiting = appClock().after(double(c.style->hoverMS) / 1000, this, [self, target] {
        if (!self || !target || !self->controller || !self->panel || !self->panel->isVisible())
            return;
        const QRectF rect = screenRect(target);
        if (!rect.contains(QPointF(QCursor::pos())))
            return;
        QRectF anchor = rect;
        if (self->lens && self->lens->lensShown())
            anchor = anchor.united(QRectF(self->lens->overlay()->geometry()));
        ShelfController& owner = *self->controller;
        owner.closePreview();
        if (!owner.active || owner.stack)
            return;
        self->leaving.cancel();
        self->leaving = {};
        owner.openPreview(target->item, anchor, self, true);
    });
}

void ShelfStrip::exitSoon()
{
    if (!controller)
        return;
    controller->finishQuestionLayout();
    leaving.cancel();
    QPointer<ShelfStrip> self(this);
    leaving = appClock().after(leaveDelay, this, [self] {
        if (!self || !self->controller)
            return;
        ShelfController& c = *self->controller;
        const QPointF p = QPointF(QCursor::pos());
        // a. An open popup keeps the dock as it is.
        if (c.stack)
            return;
        // b. The pointer on its way into the preview keeps it open.
        if (c.preview && c.preview->strip == self) {
            const QRectF shown = c.previews ? c.previews->frame() : QRectF();
            if (shown.contains(p) || c.preview->anchor.contains(p))
                return;
            c.closePreview();
        }
        // c. An auto-hiding strip hides unless something keeps it.
        if (!DockPrefs::shelfHide.value() || !self->panel)
            return;
        if (self->voiceWave || self->busy || c.inputStrip == self || self->bottomZone().contains(p))
            return;
        if (c.widgetStrip == self && appShell().panelVisible())
            return;
        self->panel->hide();
    });
}

QRectF ShelfStrip::bottomZone() const
{
    QRectF zone = dock_ ? QRectF(dock_->geometry()) : QRectF();
    if (DockPrefs::shelfHide.value() && edge_)
        zone = zone.united(QRectF(edge_->geometry()));
    return zone;
}

void ShelfStrip::cancelMotion()
{
    motion.cancel();
    motion = {};
    finishMotion = nullptr;
    if (QVariantAnimation* run = motionRun.data()) {
        if (frames)
            frames->halt(run);
        motionRun = nullptr;
        run->deleteLater();
    }
}
