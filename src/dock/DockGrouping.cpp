// Grouping tools into folders by dragging one tile onto another, taking them out
// again, and opening a folder's stack.
#include "dock/DockGrouping.h"

#include "dock/DockPrefs.h"
#include "dock/DockStack.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"

#include <QSet>

#include <algorithm>

namespace DockGrouping {

// Only the middle of a tile accepts a grouping drop; its borders are left for opening a gap beside
// it. A frame of 100 by 100 keeps 48 by 66, from x 26 to 74 and y 17 to 83.
QRectF inner(const QRectF& frame)
{
    const double dx = frame.width() * 0.26;
    const double dy = frame.height() * 0.17;
    return frame.adjusted(dx, dy, -dx, -dy);
}

// Works out the new pins and order without storing anything. No ids, or a target among the dragged
// ids, gives no plan.
std::optional<Combined> combine(const QStringList& ids, const QString& target, const QStringList& slots,
    const QStringList& saved, const QStringList& pins)
{
    if (ids.isEmpty() || ids.contains(target))
        return std::nullopt;
    Combined result;
    result.pins = pins;
    // The target is checked along with the dragged ids, so an unpinned application gets pinned
    // whichever role it plays. Those already pinned are not listed in pinned.
    for (const QString& id : QStringList { target } + ids)
        if (SlotKey::isApplication(id) && !result.pins.contains(id)) {
            result.pins.append(id);
            result.pinned.append(id);
        }
    const QString dragged = DockGroups::slot(ids);
    // An application stands on the strip under its own path but a folder under a tool key, so the
    // target's slot is renamed where it stands. With slots A, D, B, where D is the dragged slot
    // and A the target application, the list becomes tool(A), B.
    const QString current = slots.contains(target) ? target : SlotKey::tool(target);
    result.folder = SlotKey::tool(target);
    QStringList list;
    for (const QString& key : slots) {
        if (key == dragged)
            continue;
        list.append(key == current ? result.folder : key);
    }
    result.order = list;
    // Saved keys that are not on this strip go to the end, so their places are not forgotten. The
    // dragged slot and the target's former key are left out, or they would come back as slots of
    // their own.
    for (const QString& key : saved)
        if (!list.contains(key) && key != dragged && key != current && !result.order.contains(key))
            result.order.append(key);
    return result;
}

DockGroups combined(DockGroups model, const QStringList& ids, const QString& target)
{
    // A target that the model doesn't list yet gets a group of its own first, for the dragged ids
    // to join.
    if (!model.ids().contains(target))
        model.groups.append(QStringList { target });
    model.group(ids, target);
    return model;
}

// The first id alone selects the folder, which must have at least two members; without one there
// is no plan. Like combine, this just computes, so the caller can store the parts in its own
// order.
std::optional<Extracted> extract(const QStringList& ids, const DockGroups& model, const QStringList& slots,
    const QStringList& saved, const QMap<QString, QString>& segments, std::optional<qsizetype> index)
{
    if (ids.isEmpty())
        return std::nullopt;
    const auto found = std::find_if(model.groups.cbegin(), model.groups.cend(),
        [&ids](const QStringList& group) { return group.size() >= 2 && group.contains(ids.first()); });
    if (found == model.groups.cend())
        return std::nullopt;
    const QStringList& folder = *found;
    const QString folderSlot = DockGroups::slot(folder);
    QStringList rest = folder;
    rest.removeIf([&ids](const QString& id) { return ids.contains(id); });

    Extracted result;
    // When the first member leaves, the remaining folder goes by another slot key. Its segment is
    // copied to that key, or the folder would drop out of the segment.
    if (!rest.isEmpty() && rest.first() != folder.first() && segments.contains(folderSlot)) {
        QMap<QString, QString> carried = segments;
        carried.insert(DockGroups::slot(rest), segments.value(folderSlot));
        result.segments = carried;
    }

    // What is left of the folder keeps the folder's position. If the folder has no slot here, a
    // single leftover member gets one at the end, while a larger rest adds nothing.
    QStringList list = slots;
    const qsizetype p = list.indexOf(folderSlot);
    if (p >= 0) {
        list.removeAt(p);
        if (!rest.isEmpty())
            list.insert(p, DockGroups::slot(rest));
    } else if (rest.size() == 1) {
        list.append(DockGroups::slot(rest));
    }
    // Without an index the members land right after the remaining folder, in its old place if it
    // emptied, or at the end if it had no slot here. An index equal to slots.size() means the end,
    // whatever length the list has now: slots A, F with F emptied turns index 2 into 1.
    qsizetype i = 0;
    if (!index)
        i = p < 0 ? list.size() : !rest.isEmpty() ? p + 1 : p;
    else
        i = *index == slots.size() ? list.size() : *index;
    i = std::clamp<qsizetype>(i, 0, list.size());

    QStringList extracted;
    for (const QString& id : ids) {
        const QString key = SlotKey::isApplication(id) ? id : SlotKey::tool(id);
        if (!extracted.contains(key))
            extracted.append(key);
    }
    const QSet<QString> moving(extracted.cbegin(), extracted.cend());
    QStringList placed;
    // Starting from the moving keys removes their old occurrences, and the set also drops
    // duplicates. With slots A, F, B, where y leaves folder F of x and y and no index is given,
    // the list is A, slot(x), B and i is 2, so the order becomes A, slot(x), tool(y), B.
    QSet<QString> taken = moving;
    for (qsizetype k = 0; k < i; ++k)
        if (!taken.contains(list.at(k))) {
            taken.insert(list.at(k));
            placed.append(list.at(k));
        }
    placed += extracted;
    for (qsizetype k = i; k < list.size(); ++k)
        if (!taken.contains(list.at(k))) {
            taken.insert(list.at(k));
            placed.append(list.at(k));
        }
    result.order = placed;
    for (const QString& key : saved)
        if (!taken.contains(key) && key != folderSlot) {
            taken.insert(key);
            result.order.append(key);
        }
    return result;
}

} // namespace DockGrouping

namespace {
// A view's rectangle on the screen.
QRectF onScreen(const QWidget* view)
{
    return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size()));
}
} // namespace

// ---- the strip: the target under a drag and its mark --------------------------

std::optional<QString> ShelfStrip::groupTarget(const QPointF& point, const QStringList& ids) const
{
    // The strip's tool tiles are tried first, then its application tiles, then side folders. A
    // tile whose own first id is dragged is passed over, so nothing can be dropped onto itself.
    const QString dragged = DockGroups::slot(ids);
    for (const QPointer<DockToolTile>& tile : toolTiles) {
        if (!tile || tile->tools.isEmpty() || ids.contains(tile->tools.first().id))
            continue;
        if (!DockGrouping::inner(onScreen(tile)).contains(point))
            continue;
        const QString id = tile->tools.first().id;
        // A hit that joinsHeldSegment claims ends the search without a target, so the caller shows
        // a gap instead. Tiles that already hold several tools skip this test and stay targets.
        if (tile->tools.size() == 1 && joinsHeldSegment(SlotKey::tool(id), dragged))
            return std::nullopt;
        return id;
    }
    for (const QPointer<QWidget>& view : tiles) {
        auto* tile = qobject_cast<ShelfTile*>(view.data());
        if (!tile)
            continue;
        const QString path = tile->item.path();
        if (!SlotKey::isApplication(path) || ids.contains(path))
            continue;
        if (!DockGrouping::inner(onScreen(tile)).contains(point))
            continue;
        if (joinsHeldSegment(path, dragged))
            return std::nullopt;
        return path;
    }
    // Tool folders parked at a screen side, on every strip.
    if (controller)
        for (const ShelfStrip* strip : std::as_const(controller->strips)) {
            if (!strip)
                continue;
            for (const QPointer<SideFolder>& folder : strip->sideFolders) {
                if (!folder || folder->tools.size() < 2 || ids.contains(folder->tools.first().id))
                    continue;
                // Side folders use other margins than inner(): 4 at the left and right, and 26% of
                // a step above and below, which is 13 for a step of 50.
                const double dy = 0.26 * folder->layout.step;
                if (folder->screenFrame().adjusted(4, dy, -4, -dy).contains(point))
                    return folder->tools.first().id;
            }
        }
    return std::nullopt;
}

void ShelfStrip::highlightTarget(const std::optional<QString>& key)
{
    // Drag moves repeat the same key many times, so an unchanged one returns before touching the
    // tiles. A changed key is passed to the tiles and side folders alike, which marks the new
    // target and unmarks the old one in a single pass; no key clears the mark.
    if (key == highlightedGroup)
        return;
    highlightedGroup = key;
    for (const QPointer<DockToolTile>& tile : std::as_const(toolTiles))
        if (tile)
            tile->showTarget(key && !tile->tools.isEmpty() && tile->tools.first().id == *key);
    for (const QPointer<QWidget>& view : std::as_const(tiles))
        if (auto* tile = qobject_cast<ShelfTile*>(view.data()))
            tile->showTarget(key && SlotKey::isApplication(tile->item.path()) && tile->item.path() == *key);
    // groupTarget can return a side folder of another strip, so the mark has to reach the folders
    // of all strips.
    if (controller)
        for (const ShelfStrip* strip : std::as_const(controller->strips))
            if (strip)
                for (const QPointer<SideFolder>& folder : strip->sideFolders)
                    if (folder && folder->group)
                        folder->group->showTarget(key && folder->tools.size() > 1 && folder->tools.first().id == *key);
}

// Shows either a folder target or a gap, not both. With separate set, targets are ignored and the
// drag can just open a gap.
void ShelfStrip::indicateGroup(const QPointF& point, const QStringList& ids, bool separate)
{
    if (!separate) {
        const std::optional<QString> target = groupTarget(point, ids);
        highlightTarget(target);
        if (target) {
            previewInsertion(std::nullopt);
            if (QWidget* carried = ghost())
                carried->setWindowOpacity(0.5);
            return;
        }
    } else {
        highlightTarget(std::nullopt);
    }
    // The point is on the screen, while insertion expects the panel's x. Outside the zone the gap
    // closes.
    if (inZone(point) && panel)
        previewInsertion(insertion(panel->mapFromGlobal(point).x()));
    else
        previewInsertion(std::nullopt);
}

void ShelfStrip::dragAt(const QPointF& point, const QStringList& ids, bool grouping, bool separate)
{
    moveGhost(point);
    if (grouping) {
        indicateGroup(point, ids, separate);
        return;
    }
    if (inZone(point) && panel)
        previewInsertion(insertion(panel->mapFromGlobal(point).x()));
    else
        previewInsertion(std::nullopt);
}

// ---- the controller: folders made and unmade ----------------------------------

void ShelfController::combine(const QStringList& ids, const QString& target, ShelfStrip* strip)
{
    // The plan is made from the stored order and pins before any of them changes. Without a strip
    // the slots are empty, and the order comes from the saved one.
    const std::optional<DockGrouping::Combined> plan = DockGrouping::combine(
        ids, target, strip ? strip->slots : QStringList(), DockPrefs::shelfOrder.value(), DockPrefs::shelfPins.value());
    if (!plan)
        return;
    if (!plan->pinned.isEmpty()) {
        DockPrefs::shelfPins.set(plan->pins);
        // The items in memory are marked as well, so they agree with the pins just stored.
        for (ShelfItem& item : items)
            if (plan->pinned.contains(item.path()))
                item.pinned = true;
    }
    setOrder(plan->order);
    editTools([&ids, &target](DockGroups& model) { model = DockGrouping::combined(model, ids, target); });
    // A newly pinned path may have no item yet, as with an application dropped from outside; then
    // a refresh is needed to bring it in.
    const bool unknown = std::any_of(plan->pinned.cbegin(), plan->pinned.cend(), [this](const QString& path) {
        return std::none_of(
            items.cbegin(), items.cend(), [&path](const ShelfItem& item) { return item.path() == path; });
    });
    if (unknown)
        refresh(true);
}

void ShelfController::extract(const QStringList& ids, ShelfStrip* strip, std::optional<qsizetype> index)
{
    // The plan needs the groups as they were before the split: once the members are out of the
    // model, extract() would find no folder to take them from.
    const std::optional<DockGrouping::Extracted> plan = DockGrouping::extract(ids, DockGroups::load(),
        strip ? strip->slots : QStringList(), DockPrefs::shelfOrder.value(), DockPrefs::shelfSegments.value(), index);
    if (!plan)
        return;
    if (plan->segments)
        DockPrefs::shelfSegments.set(*plan->segments);
    setOrder(plan->order);
    editTools([&ids](DockGroups& model) { model.split(ids); });
}

// Returned by reference so that the opener can be assigned from elsewhere. It is shared by all
// controllers and empty until set, in which case openTools opens nothing.
std::function<QWidget*(ShelfStrip*, const QString&, const QRectF&, const QList<ShortcutTool>&)>&
ShelfController::folderStack()
{
    static std::function<QWidget*(ShelfStrip*, const QString&, const QRectF&, const QList<ShortcutTool>&)> open;
    return open;
}

void ShelfController::openTools(DockToolTile* tile)
{
    if (!tile || !tile->strip || tile->tools.isEmpty())
        return;
    const QString key = tile->tools.first().id;
    // A second click on the same folder closes its stack. The strip is compared too, so the same
    // folder on another strip opens there instead.
    if (stack && stackStrip == tile->strip && stackKey == key) {
        closeStack();
        return;
    }
    closeStack();
    closePreview();
    if (!folderStack())
        return;
    QWidget* opened = folderStack()(tile->strip, key, onScreen(tile), tile->tools);
    if (!opened)
        return;
    // The fields are filled after the opener succeeded, so a failed opening leaves the state
    // closeStack() set.
    stack = opened;
    stackStrip = tile->strip;
    stackKey = key;
}

void ShelfController::closeStack()
{
    // The fields are cleared before the widget is dismissed, so a nested call finds no open stack
    // and doesn't end it twice.
    QPointer<QWidget> open = std::exchange(stack, nullptr);
    stackStrip = nullptr;
    stackKey.reset();
    if (open) {
        // A stack lets go of its monitors, its member drag and its content, and
        // goes once it faded out.
        if (auto* shown = qobject_cast<DockStack*>(open.data())) {
            shown->dismiss();
        } else {
            open->hide();
            open->deleteLater();
        }
    }
    if (!questionLayoutPending)
        return;
    // The postponed question layout runs from the event loop, after the current call has finished.
    // The flag is checked again there, since the layout may have been settled in the meantime.
    QPointer<ShelfController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->questionLayoutPending)
                self->updateQuestionLayout();
        },
        Qt::QueuedConnection);
}
