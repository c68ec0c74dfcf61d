/*
 * Carries a whole segment of the strip along with the pointer. begin() checks the press and
 * records the resting geometry of the segments; update() computes each position from that record,
 * and finish() puts the views back before it hands the slots on. The strip is flagged as busy in
 * between, and finish() is what clears the flags, so a drag that was begun has to end there. Strip
 * and views are held weakly, because either may be destroyed during the drag.
 */
#include "dock/DockSegmentDrag.h"
#include "dock/internal/Fade.h"

#include "dock/DockGlassFace.h"
#include "dock/DockPointer.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/internal/StripViews.h"
#include "platform/Screens.h"

#include <QGraphicsOpacityEffect>
#include <QSet>

#include <cmath>

std::unique_ptr<DockSegmentDrag> DockSegmentDrag::begin(ShelfStrip* strip, const QPointF& point)
{
    if (!strip || !strip->controller || !strip->islands() || !strip->layout)
        return nullptr;
    // 1. A running widget motion ends at once.
    if (strip->finishMotion) {
        // The closure is moved out first, so that it can still run after cancelMotion(). The
        // frames read below then belong to the finished layout, not to a halfway position.
        std::function<void()> finish = std::move(strip->finishMotion);
        strip->cancelMotion();
        if (finish)
            finish();
    }
    // 2. Not on the search field, nor while the launcher types into it.
    if (strip->toView(strip->searchFrame).contains(point) || strip->controller->inputStrip)
        return nullptr;
    // 3., 4. The islands of the segments; the search field's comes first when it
    // stands at the left.
    const QList<DockSegments::Range> ranges = strip->ranges();
    QList<QRectF> frames;
    const DockIslands* islands = strip->islands();
    // With the search field at the left, surface 0 is its island and segment i lies at surface i +
    // 1; otherwise the indexes agree.
    const qsizetype first = strip->searchRight ? 0 : 1;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const qsizetype k = first + i;
        // Each segment needs its island, or frames and ranges would no longer share their indexes.
        if (k >= islands->surfaces.size() || !islands->surfaces.at(k))
            return nullptr;
        frames.append(QRectF(islands->surfaces.at(k)->geometry()));
    }
    if (frames.isEmpty())
        return nullptr;
    int hit = -1;
    for (int i = 0; i < frames.size(); ++i)
        if (frames.at(i).contains(point)) {
            hit = i;
            break;
        }
    if (hit < 0)
        return nullptr;

    // 5. The drag.
    std::unique_ptr<DockSegmentDrag> drag(new DockSegmentDrag);
    // From here blocks_, bounds_ and views_ are parallel lists: one index names the same segment
    // in all three, and source_ and destination_ are such indexes.
    drag->strip_ = strip;
    drag->start_ = point.x();
    drag->source_ = drag->destination_ = hit;
    drag->blocks_ = ranges;
    drag->bounds_ = frames;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        QList<QPair<QPointer<QWidget>, QPoint>> views;
        for (int s = ranges.at(i).begin; s < ranges.at(i).end && s < strip->slots.size(); ++s)
            for (QWidget* view : strip->parts(strip->slots.at(s)))
                views.append({ view, view->pos() });
        // The island joins the tiles of its segment, so offset() and the fading treat them alike.
        QWidget* island = islands->surfaces.at(first + i);
        views.append({ island, island->pos() });
        drag->views_.append(views);
    }
    // 6. Nothing else moves or opens meanwhile.
    strip->waiting.cancel();
    strip->controller->closeStack();
    strip->controller->closePreview();
    strip->leaving.cancel();
    strip->leaving = {};
    strip->dragActive = true;
    strip->busy = true;
    return drag;
}

// After finish() the preview is already gone; this covers a drag that is dropped without it.
DockSegmentDrag::~DockSegmentDrag()
{
    if (ghost_) {
        DockPointer::clear(ghost_.get());
        ghost_->hide();
    }
}

// Gives the usable area of the screen when the point is outside the dock's zone and close to a
// side edge. The reach is the dock's height but at least 64: on a screen from 0 to 1920 with a
// dock 80 high, x = 1850 is 70 from the edge and counts.
std::optional<QRectF> DockSegmentDrag::sideTarget(const QPointF& point) const
{
    if (!strip_ || strip_->inZone(point))
        return std::nullopt;
    const std::optional<ScreenInfo> screen = Screens::containing(screens().screens(), point);
    if (!screen)
        return std::nullopt;
    const double reach = std::max(strip_->layout ? strip_->layout->height : 0.0, 64.0);
    const double distance = std::min(point.x() - screen->frame.left(), screen->frame.right() - point.x());
    if (distance < reach)
        return screen->visibleFrame;
    return std::nullopt;
}

// The distance counts from the resting place, not from the current one, so repeated calls do not
// add up and 0 restores the segment.
void DockSegmentDrag::offset(int segment, double by)
{
    for (const auto& view : std::as_const(views_.at(segment)))
        if (view.first)
            view.first->move(view.second + QPoint(int(std::round(by)), 0));
}

void DockSegmentDrag::update(double x, const QPointF& point)
{
    if (!strip_ || !strip_->controller)
        return;
    ShelfStrip& strip = *strip_;
    const StripLayout layout = *strip.layout;
    const DockSegments::Range block = blocks_.at(source_);

    // 1. The preview at a screen side.
    const bool overGroup = strip.controller->indicateSide(point);
    const std::optional<QRectF> area = overGroup ? std::nullopt : sideTarget(point);
    if (area) {
        const FolderAnchor anchor = FolderAnchor::drop(point, *area, QString());
        QList<QRectF> avoid;
        // Several folders can share one panel, which must enter the list of occupied areas only
        // once.
        QSet<const DockSurface*> seen;
        for (const QPointer<SideFolder>& folder : std::as_const(strip.sideFolders))
            if (folder && folder->panel && !seen.contains(folder->panel)) {
                seen.insert(folder->panel);
                avoid.append(QRectF(folder->panel->geometry()));
            }
        const int n = block.end - block.begin;
        // The column is one dock height wide and grows by a step for each further slot: three
        // slots with height 64 and step 52 ask for a length of 168.
        const std::optional<QRectF> frame
            = anchor.place(*area, layout.height, avoid, layout.height + layout.step * (n - 1));
        // The preview is built once per drag; later moves only reposition, show or hide it.
        if (frame && !ghost_) {
            ghost_ = std::make_unique<DockSurface>(7, nullptr, Qt::WindowTransparentForInput);
            ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
            ghost_->resize(frame->size().toSize());
            const double s = DockLayout::widgetIcon(layout.icon);
            // The icon's corner radius plus the margin around it keeps both curves parallel: icon
            // 50 in height 64 gives 13 + 7 = 20.
            const double radius = s * 0.26 + (layout.height - s) / 2;
            auto* content = new DockDropView(nullptr, ghost_.get());
            content->setGeometry(ghost_->rect());
            new DockGlassFace(QRectF(content->rect()), radius, true, false, content);
            for (int i = block.begin; i < block.end && i < strip.slots.size(); ++i) {
                const QString key = strip.slots.at(i);
                QList<ShortcutTool> tools;
                for (const QPointer<DockToolTile>& tile : std::as_const(strip.toolTiles))
                    if (tile && tile->key() == key)
                        tools = tile->tools;
                auto* cell = new SideFolder(&strip, key, tools, layout, ghost_.get(), content);
                cell->rest = QPoint(0, int(std::round((i - block.begin) * layout.step)));
                cell->move(cell->rest);
            }
            ghost_->setWindowOpacity(0.76);
        }
        if (frame && ghost_) {
            ghost_->move(frame->topLeft().toPoint());
            ghost_->show();
            ghost_->raise();
        }
    } else if (ghost_) {
        ghost_->hide();
    }

    // 2. A few points of jitter move nothing.
    const double diff = x - start_;
    // Once another place was chosen the small distance no longer stops the update, since the
    // neighbours must still move back when the pointer returns to its start.
    if (std::abs(diff) <= 4 && destination_ == source_)
        return;
    // 3. The place the segment would take.
    int g = source_;
    for (int i = 0; i < bounds_.size(); ++i) {
        const double middle = bounds_.at(i).center().x();
        if (i < source_ && middle > x)
            g = std::min(g, i);
        if (i > source_ && middle < x)
            g = std::max(g, i);
    }
    // 4. The segment follows the pointer; the others make room.
    for (int j = 0; j < views_.size(); ++j) {
        if (j == source_) {
            offset(j, diff);
            for (const auto& view : std::as_const(views_.at(j)))
                fade(view.first, 0.76);
            continue;
        }
        // The neighbours move only when the destination changes.
        if (g == destination_)
            continue;
        // A neighbour moves by the dragged island's width plus the 6 between islands: 126 for a
        // width of 120. Those between the old and the new place move towards the gap, the others
        // return to rest.
        const double shift = bounds_.at(source_).width() + 6;
        double by = 0;
        if (g <= j && j < source_)
            by = shift;
        else if (source_ < j && j <= g)
            by = -shift;
        offset(j, by);
    }
    // 5.
    destination_ = g;
}

void DockSegmentDrag::finish(const QPointF& point)
{
    // 1. The preview goes.
    if (ghost_) {
        DockPointer::clear(ghost_.get());
        ghost_->hide();
        ghost_.reset();
    }
    // 2.
    if (!strip_)
        return;
    // A local weak pointer lets the later steps test whether the strip outlived the calls before
    // them.
    QPointer<ShelfStrip> strip = strip_;
    // 3. Everything back at rest.
    for (int j = 0; j < views_.size(); ++j) {
        offset(j, 0);
        if (j == source_)
            for (const auto& view : std::as_const(views_.at(j)))
                fade(view.first, 1);
    }
    // 4.
    strip->busy = false;
    strip->dragActive = false;
    if (strip->controller)
        strip->controller->indicateSide(std::nullopt);
    // 5. To a side group, a side, or a new place among the segments.
    QStringList keys;
    const DockSegments::Range block = blocks_.at(source_);
    // If the strip lost slots during the drag, the recorded range may no longer fit; the keys then
    // stay empty and no segment is moved.
    if (block.end <= strip->slots.size())
        keys = strip->slots.mid(block.begin, block.end - block.begin);
    QPointer<ShelfController> controller = strip->controller.data();
    // The side group is asked first, then the screen edge, and only then is the order of segments
    // changed; a successful earlier target ends the release.
    if (controller && controller->moveToSide(keys, point, nullptr)) {
        if (strip)
            strip->exitSoon();
        return;
    }
    if (sideTarget(point)) {
        strip->dockAtSide(keys, point);
        if (strip)
            strip->exitSoon();
        return;
    }
    // One key is enough to name the segment, and the difference is the signed number of places.
    if (destination_ != source_ && !keys.isEmpty())
        strip->moveSegment(keys.first(), destination_ - source_, false);
    // 6.
    if (strip)
        strip->exitSoon();
}
