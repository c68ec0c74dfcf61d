// A strip's side of dragging slots: the ghost, the gap, the drop and the
// stored order, and the segments with the hold beside the dock.
#include "agents/AgentPrefs.h"
#include "dock/DockDrag.h"
#include "dock/DockHover.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/DragViews.h"
#include "platform/Motion.h"

#include <QMenu>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {
// The levels of the ghost and the hold window over the system dock's.
constexpr int ghostLevel = 7;
constexpr int holdLevel = 6;

// Slides run only with extra motion on and the desktop's animations not off.
bool extraMotion()
{
    return DockPrefs::dockExtraMotion.value() && !reduceMotion();
}

// Slides a view horizontally from `from` to `to` (widget x), or jumps there.
void shift(QWidget* view, int from, int to)
{
    if (!extraMotion()) {
        view->move(to, view->y());
        return;
    }
    auto* motion = new QPropertyAnimation(view, "pos", view);
    motion->setDuration(160);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    motion->setStartValue(QPoint(from, view->y()));
    motion->setEndValue(QPoint(to, view->y()));
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

QWidget* ShelfStrip::ghost() const
{
    return ghost_.get();
}

QWidget* ShelfStrip::holdWindow() const
{
    return holdWindow_.get();
}

void ShelfStrip::beginGhost(const QPixmap& image, const std::optional<QString>& key)
{
    if (lens)
        lens->clear();
    dragKey = key;
    dragActive = true;
    leaving.cancel();
    if (controller)
        controller->closePreview();
    const double side = std::max(layout ? layout->icon : 0.0, 36.0);
    ghost_ = std::make_unique<DockSurface>(ghostLevel);
    ghost_->setObjectName(QStringLiteral("dockGhost"));
    ghost_->resize(int(std::round(side)), int(std::round(side)));
    auto* view = new DragIconView(image, side, ghost_.get());
    view->setGeometry(ghost_->rect());
    ghostImage_ = image;
    ghost_->show();
}

void ShelfStrip::moveGhost(const QPointF& point)
{
    if (!ghost_)
        return;
    const bool overRail = controller && controller->indicateSide(point);
    updateSegmentHold(point, overRail);
    ghost_->move(
        int(std::round(point.x() - ghost_->width() / 2.0)), int(std::round(point.y() - ghost_->height() / 2.0)));
    ghost_->setWindowOpacity(hold_ ? 0 : inZone(point) ? 0.94 : 0.48);
    // Without a compositor the opacity does nothing: the hold window alone
    // shows the item.
    ghost_->setVisible(!hold_);
}

void ShelfStrip::finishGhost()
{
    cancelHold();
    highlightTarget(std::nullopt);
    if (controller)
        controller->indicateSide(std::nullopt);
    previewInsertion(std::nullopt);
    dragKey = std::nullopt;
    if (ghost_) {
        DockPointer::clear(ghost_.get());
        ghost_->hide();
        ghost_.reset();
    }
    ghostImage_ = QPixmap();
    dragActive = false;
}

bool ShelfStrip::inZone(const QPointF& point) const
{
    return dock_ && DockDrag::zone(QRectF(dock_->geometry())).contains(point);
}

int ShelfStrip::insertion(double x) const
{
    return DockDrag::insertion(slotEdges, sections.cuts, sections.gap(), x);
}

void ShelfStrip::previewInsertion(std::optional<int> index)
{
    if (index == previewGap)
        return;
    previewGap = index;
    std::optional<qsizetype> dragged;
    if (dragKey && slots.contains(*dragKey))
        dragged = slots.indexOf(*dragKey);
    const QList<double> offsets = DockDrag::gapOffsets(slots.size(), dragged, index, layout ? layout->step : 0);
    for (qsizetype p = 0; p < slots.size(); ++p) {
        const double f = offsets.at(p);
        for (QWidget* view : parts(slots.at(p))) {
            const double was = hoverOffsets.value(view, 0);
            if (was == f)
                continue;
            if (f == 0)
                hoverOffsets.remove(view);
            else
                hoverOffsets.insert(view, f);
            const int base = int(std::round(view->x() - was));
            shift(view, view->x(), int(std::round(base + f)));
        }
    }
}

QMap<QString, double> ShelfStrip::positions() const
{
    QMap<QString, double> map;
    const double left = dock_ ? dock_->geometry().x() : 0;
    for (qsizetype i = 0; i < slots.size() && i < slotEdges.size(); ++i)
        map.insert(slots.at(i), left + slotEdges.at(i));
    return map;
}

void ShelfStrip::settle(const QMap<QString, double>& old)
{
    if (!extraMotion() || !dock_)
        return;
    const double left = dock_->geometry().x();
    for (qsizetype i = 0; i < slots.size() && i < slotEdges.size(); ++i) {
        const auto was = old.constFind(slots.at(i));
        if (was == old.constEnd())
            continue;
        const double delta = *was - (left + slotEdges.at(i));
        if (std::abs(delta) <= 0.5)
            continue;
        for (QWidget* view : parts(slots.at(i)))
            shift(view, int(std::round(view->x() + delta)), view->x());
    }
}

void ShelfStrip::moveSlot(const QString& key, double x, bool separate)
{
    if (!slots.contains(key))
        return;
    const QStringList order = DockDrag::moved(slots, key, insertion(x));
    const std::optional<QString> group = separate && sections.look == DockLook::segmented
        ? std::optional<QString>(DockSegments::fresh())
        : segment(x, key);
    if (order != slots || group)
        applyOrder(order, group, key, true);
}

void ShelfStrip::applyOrder(
    const QStringList& order, const std::optional<QString>& group, const std::optional<QString>& key, bool animated)
{
    const QMap<QString, double> old = positions();
    const QStringList pins = DockPrefs::shelfPins.value();
    qsizetype item = -1;
    if (controller && key)
        for (qsizetype i = 0; i < controller->items.size(); ++i)
            if (controller->items.at(i).path() == *key) {
                item = i;
                break;
            }
    const DockDrag::Stored stored = DockDrag::stored(
        order, group, key, DockPrefs::shelfSegments.value(), pins, DockPrefs::shelfOrder.value(), item >= 0);
    if (stored.pin && key) {
        DockPrefs::shelfPins.set(pins + QStringList { *key });
        controller->items[item].pinned = true;
    }
    DockPrefs::shelfSegments.set(stored.segments);
    if (controller)
        controller->setOrder(stored.order);
    else
        DockPrefs::shelfOrder.set(stored.order.first(std::min<qsizetype>(stored.order.size(), 200)));
    if (controller && controller->active) {
        controller->closeStack();
        const QList<ShelfStrip*> all = controller->strips;
        for (ShelfStrip* strip : all)
            if (strip)
                strip->populate();
    }
    if (animated)
        settle(old);
}

// --- segments ---

QList<DockSegments::Range> ShelfStrip::ranges() const
{
    return DockSegments::ranges(sections.cuts, slots.size());
}

std::optional<QString> ShelfStrip::segment(double x, const std::optional<QString>& excluding) const
{
    return DockSegments::at(sections.look, slots, sections.groups, slotEdges, sections.cuts, x, excluding);
}

bool ShelfStrip::joinsHeldSegment(const QString& target, const QString& key) const
{
    return DockSegments::joinsHeld(sections.look, slots, sections.groups, target, key);
}

void ShelfStrip::cancelHold()
{
    if (hold_)
        hold_->cancel();
    hold_.reset();
    if (holdWindow_) {
        DockPointer::clear(holdWindow_.get());
        holdWindow_->hide();
        holdWindow_.reset();
    }
}

void ShelfStrip::updateSegmentHold(const QPointF& point, bool overRail)
{
    std::optional<DockSegmentHold::End> end;
    if (!overRail && sections.look == DockLook::segmented && dragKey && slots.contains(*dragKey) && dock_ && layout)
        end = DockSegmentHold::endAt(point, QRectF(dock_->geometry()), screenInfo.frame);
    if (!end) {
        cancelHold();
        return;
    }
    if (hold_ && hold_->end == *end && hold_->key == *dragKey)
        return;
    cancelHold();

    const QRectF frame
        = DockSegmentHold::frame(*end, QRectF(dock_->geometry()), screenInfo.frame, layout->step, layout->height);
    const double s = DockLayout::tileIcon(layout->icon);
    const double r = s * 0.26 + (layout->height - s) / 2;
    holdWindow_ = std::make_unique<DockSurface>(holdLevel);
    holdWindow_->setObjectName(QStringLiteral("dockHold"));
    holdWindow_->setGeometry(frame.toAlignedRect());
    auto* view = new DragIconView(
        ghostImage_, dragKey->startsWith(QLatin1String("tool:")) ? s : layout->icon, holdWindow_.get());
    view->setGeometry(holdWindow_->rect());
    view->radius = r;
    view->iconAlpha = 0.62;
    view->runRim();
    QPointer<ShelfStrip> self(this);
    QPointer<DragIconView> shown(view);
    hold_ = std::make_unique<DockSegmentHold>(*dragKey, *end, [self, shown] {
        if (!self || !self->dragActive)
            return;
        if (shown)
            shown->showReady();
    });
    holdWindow_->show();
}

bool ShelfStrip::finishBottomDrag(const QPointF& point)
{
    const std::optional<QString> key = dragKey;
    std::optional<DockSegmentHold::End> heldEnd;
    bool due = false;
    if (hold_) {
        heldEnd = hold_->end;
        due = hold_->due();
        if (!key || hold_->key != *key)
            heldEnd = std::nullopt;
    }
    finishGhost();
    if (!heldEnd || !key || sections.look != DockLook::segmented || !slots.contains(*key) || !dock_)
        return false;
    if (DockSegmentHold::endAt(point, QRectF(dock_->geometry()), screenInfo.frame) != heldEnd)
        return false;
    if (!due)
        return true;
    QStringList order = slots;
    order.removeAll(*key);
    if (*heldEnd == DockSegmentHold::End::left)
        order.prepend(*key);
    else
        order.append(*key);
    applyOrder(order, DockSegments::fresh(true), key, true);
    return true;
}

void ShelfStrip::separate(const QString& key)
{
    if (sections.look != DockLook::segmented)
        return;
    if (const std::optional<QStringList> order = DockSegments::separated(slots, sections.cuts, key))
        applyOrder(*order, DockSegments::fresh(), key, true);
}

void ShelfStrip::moveSegment(const QString& key, int offset, bool settle)
{
    const std::optional<DockSegments::Moved> moved = DockSegments::moveSegment(
        slots, sections.groups, sections.cuts, DockPrefs::shelfSegments.value(), key, offset);
    if (!moved)
        return;
    DockPrefs::shelfSegments.set(moved->segments);
    applyOrder(moved->order, std::nullopt, std::nullopt, settle);
}

void ShelfStrip::segmentMenu(QMenu* menu, const QString& key)
{
    const QList<DockSegments::Entry> entries = DockSegments::menu(sections.look, slots, sections.cuts, key);
    if (!menu || entries.isEmpty())
        return;
    QPointer<ShelfStrip> self(this);
    for (const DockSegments::Entry& entry : entries) {
        QAction* action = menu->addAction(entry.title);
        action->setToolTip(DockSegments::menuTip());
        action->setData(entry.tag);
        const int tag = entry.tag;
        QObject::connect(action, &QAction::triggered, this, [self, key, tag] {
            if (!self)
                return;
            if (tag == 0)
                self->separate(key);
            else
                self->moveSegment(key, tag, true);
        });
    }
    menu->addSeparator();
}

std::optional<QString> ShelfStrip::quarnSlot() const
{
    const QString tool = SlotKey::tool(QStringLiteral("quarn"));
    if (slots.contains(tool))
        return tool;
    if (controller) {
        const QString bundle = AgentPrefs::quarnBundleID.value();
        for (const ShelfItem& item : std::as_const(controller->items)) {
            const std::optional<RunningApp> app = item.running();
            const bool quarn = (app && app->bundleId == bundle) || item.path().endsWith(QLatin1String("/Quarn.app"))
                || item.path().endsWith(QLatin1String("/") + bundle);
            if (!quarn)
                continue;
            if (slots.contains(item.path()))
                return item.path();
            break;
        }
    }
    for (const QPointer<DockToolTile>& view : toolTiles)
        if (view && view->ids().contains(QStringLiteral("quarn")))
            return view->key();
    return std::nullopt;
}
