// A strip's side folders: the panels of its anchored slots at the screen sides,
// built anew only where something changed.
#include "base/LaunchOptions.h"
#include "dock/DockGlassFace.h"
#include "dock/DockPointer.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SideFolderPlan.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"

#include <QSet>

#include <cmath>

namespace {

// Null is allowed and does nothing. The surface leaves the screen at once, but deleteLater keeps
// the object until control returns to the event loop, so a handler still running in one of its
// child widgets can finish.
void closeSurface(DockSurface* surface)
{
    if (!surface)
        return;
    DockPointer::clear(surface);
    surface->hide();
    surface->deleteLater();
}

void closeAccessory(SideFolder* folder)
{
    if (folder)
        folder->closeAccessory();
}

// The ids in their order are what the reuse check in arrangeFolders compares, so a tool that
// changes in anything but its id doesn't cause a new panel by itself.
QStringList idsOf(const QList<ShortcutTool>& tools)
{
    QStringList ids;
    for (const ShortcutTool& tool : tools)
        ids.append(tool.id);
    return ids;
}

} // namespace

// Plans the groups whichever strip calls, but builds panels on one strip only. The keys of the
// placed groups are returned in both cases, so a strip that builds nothing still learns which
// slots stand at a side.
QSet<QString> ShelfStrip::arrangeFolders(const QStringList& keys, const QList<QList<ShortcutTool>>& tools, double size)
{
    if (!controller)
        return {};
    ShelfController& c = *controller;
    // In any look but the segmented one the anchors count as empty for this pass. The plan is then
    // empty too and existing panels close, while the stored anchors stay as they are.
    const QMap<QString, FolderAnchor> anchors
        = c.look() == DockLook::segmented ? c.folderAnchors() : QMap<QString, FolderAnchor>();
    // Having no anchors is not enough to leave: folders from an earlier pass still have to be
    // closed further down.
    if (anchors.isEmpty() && sideFolders.isEmpty())
        return {};

    const QList<ScreenInfo> list = screens().screens();
    // A group may stand on another screen than the strip's own, so without a single builder every
    // strip would put up the same panels. For a strip that isn't the builder `next` stays empty,
    // and folders it still holds are closed.
    const bool builder = (!list.isEmpty() && list.first().name == screenInfo.name) || launchOptions().widgetTest;
    const StripLayout side = SideFolderPlan::layout(size, c.style ? c.style->spacing : 0);
    QStringList displays;
    displays.reserve(list.size());
    for (const ScreenInfo& screen : list)
        displays.append(FolderAnchor::display(screen));
    const SideFolderPlan::Plan plan = SideFolderPlan::arrange(keys, anchors, list, displays, screenInfo, side);

    QMap<QString, QPointer<SideFolder>> next;
    if (builder) {
        for (const SideFolderPlan::Group& group : plan.groups) {
            const qsizetype n = group.keys.size();
            QList<QList<ShortcutTool>> members;
            for (const QString& key : group.keys) {
                // A tool slot is recognised by the id of its first tool. A key that matches none
                // keeps this empty list.
                QList<ShortcutTool> found;
                for (const QList<ShortcutTool>& each : tools)
                    if (!each.isEmpty() && SlotKey::tool(each.first().id) == key) {
                        found = each;
                        break;
                    }
                members.append(found);
            }
            // Kept as it is when frame, cell size, members, places and tools are unchanged.
            bool reuse = false;
            if (SideFolder* first = sideFolders.value(group.keys.first()); first && first->panel) {
                DockSurface* panel = first->panel;
                // The frame is rounded the same way as for setGeometry below, otherwise a
                // fractional frame would never match and the panel would be rebuilt on each pass.
                reuse = panel->geometry() == group.frame.toAlignedRect() && first->layout.icon == side.icon;
                for (qsizetype i = 0; reuse && i < n; ++i) {
                    SideFolder* folder = sideFolders.value(group.keys.at(i));
                    // All members must already share this one panel. Comparing `rest` with the
                    // place for index i also catches a mere change of order.
                    reuse = folder && folder->panel == panel
                        && folder->rest == QPoint(0, int(std::round(double(i) * side.step)))
                        && idsOf(folder->tools) == idsOf(members.at(i));
                }
            }
            if (reuse) {
                for (const QString& key : group.keys)
                    next.insert(key, sideFolders.value(key));
                continue;
            }
            auto* panel = new DockSurface(2);
            panel->setGeometry(group.frame.toAlignedRect());
            // The corner radius follows the icon inside the cell. With an icon box of 48 and a
            // height of 54, i2 is 39 and the radius 0.26 * 39 + 7.5 = 17.64.
            const double i2 = std::min(std::max(std::round(0.8125 * side.icon), 22.0), side.icon - 2);
            const double radius = 0.26 * i2 + (side.height - i2) * 0.5;
            auto* content = new DockDropView(nullptr, panel);
            content->setGeometry(panel->rect());
            new DockGlassFace(QRectF(content->rect()), radius, true, false, content);
            for (qsizetype i = 0; i < n; ++i) {
                auto* folder = new SideFolder(this, group.keys.at(i), members.at(i), side, panel, content);
                // Each place is rounded from the unrounded step, so errors don't add up: a step of
                // 50.5 gives 0, 51 and 101.
                folder->rest = QPoint(0, int(std::round(double(i) * side.step)));
                folder->move(folder->rest);
                next.insert(group.keys.at(i), folder);
            }
            panel->show();
            panel->raise();
        }
    }

    // What the new map no longer holds goes.
    QSet<const DockSurface*> kept;
    // Members of a group share a panel, so a panel is closed only if no folder in the new map
    // stands in it.
    for (const QPointer<SideFolder>& folder : std::as_const(next))
        if (folder && folder->panel)
            kept.insert(folder->panel);
    QSet<DockSurface*> closing;
    for (auto it = sideFolders.cbegin(); it != sideFolders.cend(); ++it) {
        SideFolder* folder = it->data();
        if (!folder || next.value(it.key()) == folder)
            continue;
        // The expanded widget's panel is a surface of its own and has to be closed separately from
        // the folder's panel.
        closeAccessory(folder);
        if (folder->panel && !kept.contains(folder->panel))
            closing.insert(folder->panel);
    }
    for (DockSurface* panel : std::as_const(closing))
        closeSurface(panel);
    // The new map must be in place before updateSideWidgets, which walks `sideFolders` and would
    // otherwise open widgets beside folders that are going.
    sideFolders = next;
    updateSideWidgets();
    return plan.keys;
}

void ShelfStrip::updateSideWidgets()
{
    if (sideFolders.isEmpty())
        return;
    const QStringList open = controller ? controller->expanded() : QStringList();
    // Walking a copy keeps the iterators valid even if opening or closing a widget panel leads to
    // a change of `sideFolders`.
    const QMap<QString, QPointer<SideFolder>> folders = sideFolders;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        SideFolder* folder = it->data();
        if (!folder)
            continue;
        if (open.contains(it.key()))
            folder->showAccessory();
        else
            folder->closeAccessory();
    }
}

// Closes the panels but leaves the controller's anchors alone, so a later arrangeFolders can build
// the folders again. The set makes sure that a panel shared by several members is closed once.
void ShelfStrip::closeSideFolders()
{
    QSet<DockSurface*> panels;
    for (const QPointer<SideFolder>& folder : std::as_const(sideFolders)) {
        if (!folder)
            continue;
        closeAccessory(folder);
        if (folder->panel)
            panels.insert(folder->panel);
    }
    for (DockSurface* panel : std::as_const(panels))
        closeSurface(panel);
    sideFolders.clear();
}
