// Moving slots to the screen sides and back: the insertion into a side group, its
// parting preview, and the stored anchors with their rollback when a side has no
// room.
#include "dock/SideInsertion.h"

#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "panel/AppShell.h"
#include "platform/Screens.h"

#include <QUuid>

#include <algorithm>

namespace {

// Slots with the same segment text end up in one group, so a new group needs a text that no other
// anchor carries.
QString freshGroup()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The order is strip by strip and then by key, not by place on the screen, which is why hit sorts
// the cells itself. Folders whose panel is gone are left out.
QList<SideFolder*> allFolders(const QList<ShelfStrip*>& strips)
{
    QList<SideFolder*> list;
    for (ShelfStrip* strip : strips) {
        if (!strip)
            continue;
        for (const QPointer<SideFolder>& folder : std::as_const(strip->sideFolders))
            if (folder && folder->panel)
                list.append(folder);
    }
    return list;
}

// Asked after a repopulate, this tells whether a slot found room: a slot of a group that couldn't
// be placed has no folder in any strip.
bool shown(const QList<ShelfStrip*>& strips, const QString& key)
{
    return std::any_of(strips.cbegin(), strips.cend(),
        [&key](ShelfStrip* strip) { return strip && strip->sideFolders.value(key) != nullptr; });
}

const QString noRoomTitle = QStringLiteral("Segment");
const QString noRoomText = QStringLiteral("Am Rand ist zu wenig Platz. Verkleinere das Dock oder teile das Segment.");

} // namespace

std::optional<SideInsertion::Hit> SideInsertion::hit(const QPointF& point, const QList<Cell>& cells)
{
    if (cells.isEmpty())
        return std::nullopt;
    int found = -1;
    for (int i = 0; i < cells.size() && found < 0; ++i)
        if (cells.at(i).panel.contains(point))
            found = i;
    // The margin is tried only after no panel contains the point itself. In a single pass, the
    // margin of one panel could win over a neighbour that the point really lies in.
    for (int i = 0; i < cells.size() && found < 0; ++i)
        if (cells.at(i).panel.adjusted(-8, -3, 8, 3).contains(point))
            found = i;
    if (found < 0)
        return std::nullopt;
    Hit result;
    for (int i = 0; i < cells.size(); ++i)
        if (cells.at(i).panel == cells.at(found).panel)
            result.cells.append(i);
    // Top to bottom: the smallest y first on the screen.
    std::stable_sort(result.cells.begin(), result.cells.end(),
        [&cells](int a, int b) { return cells.at(a).frame.center().y() < cells.at(b).frame.center().y(); });
    // The index starts behind the last cell and moves to the first one whose middle is at or below
    // the point. With middles at 27, 75 and 123, a y of 60 gives 1 and a y of 130 gives 3.
    result.index = int(result.cells.size());
    for (int i = 0; i < result.cells.size(); ++i)
        if (cells.at(result.cells.at(i)).frame.center().y() >= point.y()) {
            result.index = i;
            break;
        }
    return result;
}

std::optional<SideInsertion> SideInsertion::find(const QPointF& point, const QList<ShelfStrip*>& strips)
{
    const QList<SideFolder*> folders = allFolders(strips);
    QList<Cell> cells;
    cells.reserve(folders.size());
    for (SideFolder* folder : folders) {
        const QRectF panel = QRectF(folder->panel->geometry());
        // Uses the resting place, not the shifted one. Otherwise the parting would move the cells
        // under the pointer and could change the very index that caused it.
        cells.append({ panel, QRectF(panel.topLeft() + QPointF(folder->rest), QSizeF(folder->size())) });
    }
    const std::optional<Hit> found = hit(point, cells);
    if (!found)
        return std::nullopt;
    SideInsertion insertion;
    // `cells` and `folders` were filled in the same loop, so an index into one is valid for the
    // other.
    for (const int i : found->cells)
        insertion.folders.append(folders.at(i));
    insertion.index = found->index;
    return insertion;
}

// Without a point, or with one that hits no group, `shifts` stays empty and every folder returns
// to 0. At either end of a group only one neighbour moves.
bool ShelfController::indicateSide(const std::optional<QPointF>& point)
{
    std::optional<SideInsertion> insertion;
    if (point)
        insertion = SideInsertion::find(*point, strips);
    QMap<const SideFolder*, double> shifts;
    if (insertion) {
        if (insertion->index > 0)
            shifts.insert(insertion->folders.at(insertion->index - 1), 5);
        if (insertion->index < insertion->folders.size())
            shifts.insert(insertion->folders.at(insertion->index), -5);
    }
    // The system's reduced-motion wish is not read: the parting always slides.
    const bool animated = true;
    // All folders are visited, so those parted by an earlier point close again. Skipping equal
    // values keeps repeated pointer moves from starting the same slide anew.
    for (SideFolder* folder : allFolders(strips)) {
        const double shift = shifts.value(folder, 0);
        if (folder->offset == shift)
            continue;
        folder->offset = shift;
        folder->shift(shift, animated);
    }
    return insertion.has_value();
}

void ShelfController::repopulate()
{
    if (!active)
        return;
    closeStack();
    for (ShelfStrip* strip : std::as_const(strips))
        if (strip)
            strip->populate();
}

// With an anchor the slots go to the side, without one they lose their anchors and return to the
// dock. Whether there is room shows only after the rebuild, so the anchors are stored first and
// put back if a slot didn't appear.
void ShelfController::placeSide(const QStringList& keys, const std::optional<FolderAnchor>& anchor)
{
    if (keys.isEmpty())
        return;
    closeStack();
    closePreview();
    const QMap<QString, FolderAnchor> before = folderAnchors();
    QMap<QString, FolderAnchor> anchors = before;
    std::optional<FolderAnchor> given = anchor;
    // Several slots moved together need a common segment, or arrange would make a group of each.
    if (given && keys.size() > 1)
        given->segment = freshGroup();
    for (const QString& key : keys) {
        if (given)
            anchors.insert(key, *given);
        else
            anchors.remove(key);
    }
    setFolderAnchors(anchors);
    repopulate();
    // Going back into the dock needs no room at a side, and while the controller is inactive
    // repopulate builds nothing, so `shown` could not answer.
    if (!given || !active)
        return;
    if (std::all_of(keys.cbegin(), keys.cend(), [this](const QString& key) { return shown(strips, key); }))
        return;
    setFolderAnchors(before);
    repopulate();
    appShell().toast(noRoomTitle, noRoomText);
}

// A point outside all screens changes nothing.
void ShelfStrip::dockAtSide(const QStringList& keys, const QPointF& point)
{
    if (!controller)
        return;
    const QList<ScreenInfo> list = screens().screens();
    const std::optional<ScreenInfo> screen = Screens::containing(list, point);
    if (!screen)
        return;
    controller->placeSide(keys, FolderAnchor::drop(point, screen->visibleFrame, FolderAnchor::display(*screen)));
}

// Returns true once the point has hit a side group with a stored anchor, even if the order stays
// the same or the move is rolled back for lack of room. False means that nothing was touched and
// `prepare` was not run.
bool ShelfController::moveToSide(const QStringList& keys, const QPointF& point, const std::function<void()>& prepare)
{
    if (keys.isEmpty())
        return false;
    const std::optional<SideInsertion> insertion = SideInsertion::find(point, strips);
    if (!insertion || insertion->folders.isEmpty() || !insertion->folders.first())
        return false;
    const QMap<QString, FolderAnchor> current = folderAnchors();
    const auto top = current.constFind(insertion->folders.first()->key);
    if (top == current.cend())
        return false;
    // The new group takes over the top folder's anchor, so it stays on the same screen and at the
    // same place.
    const FolderAnchor base = *top;

    // What the group holds, read before anything changes.
    QStringList members;
    for (const QPointer<SideFolder>& folder : insertion->folders) {
        if (!folder)
            continue;
        QString key = folder->key;
        // When some of a folder's tools are being moved out, the folder is listed under the key of
        // the tools that stay. If none stay, it keeps its present key.
        if (prepare && folder->tools.size() > 1) {
            QStringList remaining;
            for (const ShortcutTool& tool : std::as_const(folder->tools)) {
                const QString slot = SlotKey::isApplication(tool.id) ? tool.id : SlotKey::tool(tool.id);
                if (!keys.contains(slot))
                    remaining.append(tool.id);
            }
            if (!remaining.isEmpty())
                key = DockGroups::slot(remaining);
        }
        members.append(key);
    }
    // Folders that no longer exist were skipped above, so `members` may be shorter than the list
    // the index was counted in.
    const int index = std::clamp(insertion->index, 0, int(members.size()));

    closeStack();
    closePreview();
    if (prepare)
        prepare();
    // Read after `prepare`, so a rollback returns to the anchors as `prepare` left them.
    const QMap<QString, FolderAnchor> before = folderAnchors();

    // Moved keys are dropped on both sides of the old index, so it needs no correction. Moving B
    // to index 3 in A, B, C, D gives A, C, then B, then D.
    QStringList list;
    for (int i = 0; i < index; ++i)
        if (!keys.contains(members.at(i)))
            list.append(members.at(i));
    for (const QString& key : keys)
        if (!list.contains(key))
            list.append(key);
    for (int i = index; i < members.size(); ++i)
        if (!keys.contains(members.at(i)) && !list.contains(members.at(i)))
            list.append(members.at(i));
    // An unchanged order needs no rebuild, but after `prepare` the strips have to be populated
    // again in any case.
    if (!prepare && list == members)
        return true;

    const QString group = base.segment.value_or(freshGroup());
    QMap<QString, FolderAnchor> anchors = before;
    // Ranks are given anew from 0 to all members, so arrange sorts the group exactly as `list` has
    // it.
    for (int i = 0; i < list.size(); ++i) {
        FolderAnchor anchor = base;
        anchor.segment = group;
        anchor.rank = i;
        anchors.insert(list.at(i), anchor);
    }
    // The folders shown so far are checked too, since a longer group can take the room of another
    // one.
    QStringList noted;
    for (ShelfStrip* strip : std::as_const(strips))
        if (strip)
            for (auto it = strip->sideFolders.cbegin(); it != strip->sideFolders.cend(); ++it)
                if (*it)
                    noted.append(it.key());
    setFolderAnchors(anchors);
    repopulate();
    if (active) {
        noted.append(list);
        if (!std::all_of(noted.cbegin(), noted.cend(), [this](const QString& key) { return shown(strips, key); })) {
            setFolderAnchors(before);
            repopulate();
            appShell().toast(noRoomTitle, noRoomText);
            // Leaves before the pins are touched, so a move without room adds none.
            return true;
        }
    }
    // Applications moved to the side are also pinned. The preference is written only if a pin was
    // added.
    QStringList pins = DockPrefs::shelfPins.value();
    bool added = false;
    for (const QString& key : keys)
        if (SlotKey::isApplication(key) && !pins.contains(key)) {
            pins.append(key);
            added = true;
        }
    if (added)
        DockPrefs::shelfPins.set(pins);
    return true;
}
