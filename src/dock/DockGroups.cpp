// The tool model and the one operation that changes it, and the side-folder
// anchors the dock keeps in the settings.
#include "dock/DockGroups.h"

#include "base/Defaults.h"
#include "dock/DockPrefs.h"
#include "dock/FolderAnchor.h"
#include "dock/ShelfController.h"
#include "dock/SlotKey.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

// Keeps the dock's tools as an ordered list of groups, reads and writes that model in the
// settings, and lets the controller apply an edit to it. Loading, splitting and grouping end in
// this constructor, which drops empty ids, repeated ids and empty groups. The first place an id is
// met wins, so the order of the input decides: [a, b], [b], [c, a] becomes [a, b], [c]. A
// controller edit loads the model, changes it, carries folder anchors along, saves, and then
// refreshes the strips of an active dock.
DockGroups::DockGroups(const QList<QStringList>& input)
{
    QSet<QString> kept;
    for (const QStringList& group : input) {
        QStringList ids;
        for (const QString& id : group)
            if (!id.isEmpty() && !kept.contains(id)) {
                kept.insert(id);
                ids.append(id);
            }
        if (!ids.isEmpty())
            groups.append(ids);
    }
}

namespace {

// "dockGroups" as lists of strings; anything else is no groups at all.
QList<QStringList> storedGroups(const Defaults& store)
{
    const QJsonValue value = DockPrefs::dockGroups.value(store);
    if (!value.isArray())
        return {};
    QList<QStringList> groups;
    for (const QJsonValue& group : value.toArray()) {
        if (!group.isArray())
            return {};
        QStringList ids;
        for (const QJsonValue& id : group.toArray()) {
            if (!id.isString())
                return {};
            ids.append(id.toString());
        }
        groups.append(ids);
    }
    return groups;
}

} // namespace

DockGroups DockGroups::load(const Defaults& store)
{
    const QStringList tools = DockPrefs::dockTools.value(store);
    const QSet<QString> listed(tools.begin(), tools.end());
    QList<QStringList> raw;
    for (const QStringList& group : storedGroups(store)) {
        QStringList ids;
        // Applications pass without being listed, because save keeps them out of "dockTools"; a
        // tool that is no longer listed drops out of its folder here.
        for (const QString& id : group)
            if (listed.contains(id) || SlotKey::isApplication(id))
                ids.append(id);
        raw.append(ids);
    }
    // Listed ids are added without checking whether a group holds them, since the constructor
    // keeps the earlier place. Tools a, b, c with the stored group [b, a] give [b, a], [c].
    for (const QString& id : tools)
        raw.append(QStringList { id });
    return DockGroups(raw);
}

DockGroups DockGroups::load()
{
    return load(Defaults::standard());
}

void DockGroups::save(Defaults& store) const
{
    QJsonArray stored;
    QStringList tools;
    for (const QStringList& group : groups) {
        // Single tools are stored too, so their place among the folders survives a load, which
        // reads the groups before the plain list. first() relies on no group being empty.
        if (group.size() >= 2 || !SlotKey::isApplication(group.first()))
            stored.append(QJsonArray::fromStringList(group));
        for (const QString& id : group)
            if (!SlotKey::isApplication(id))
                tools.append(id);
    }
    store.setArray(DockPrefs::dockGroups.key, stored);
    DockPrefs::dockTools.set(store, tools);
}

void DockGroups::save() const
{
    save(Defaults::standard());
}

QStringList DockGroups::ids() const
{
    QStringList all;
    for (const QStringList& group : groups)
        all += group;
    return all;
}

void DockGroups::remove(const QStringList& ids)
{
    const QSet<QString> gone(ids.begin(), ids.end());
    for (QStringList& group : groups)
        group.removeIf([&gone](const QString& id) { return gone.contains(id); });
    groups.removeIf([](const QStringList& group) { return group.isEmpty(); });
}

void DockGroups::split(const QStringList& ids)
{
    // The ids must leave their old groups first; otherwise the constructor would keep those places
    // and drop the new single groups.
    remove(ids);
    for (const QString& id : ids)
        groups.append(QStringList { id });
    // The same id twice in `ids` must not stand twice.
    *this = DockGroups(groups);
}

void DockGroups::group(const QStringList& ids, const QString& key)
{
    // Checked before anything is removed: without a group left to join, the ids would be lost from
    // the model.
    if (ids.contains(key) || !this->ids().contains(key))
        return;
    remove(ids);
    for (QStringList& group : groups)
        if (group.contains(key)) {
            group += ids;
            break;
        }
    *this = DockGroups(groups);
}

QString DockGroups::slot(const QStringList& group)
{
    if (group.size() == 1 && SlotKey::isApplication(group.first()))
        return group.first();
    // value(0) yields an empty string for an empty group, where first() would be out of range.
    return SlotKey::tool(group.value(0));
}

// ---- the controller's side ----------------------------------------------------

QList<QList<ShortcutTool>> ShelfController::shortcuts() const
{
    QList<QList<ShortcutTool>> tiles;
    for (const QStringList& group : DockGroups::load().groups) {
        QList<ShortcutTool> tools;
        for (const QString& id : group)
            if (std::optional<ShortcutTool> tool = ShelfController::tool(id))
                tools.append(std::move(*tool));
        // Judged by the tools that were found, not by the stored ids: a folder with one
        // application and one id that gives no tool is left out as well.
        if (tools.isEmpty() || (tools.size() == 1 && SlotKey::isApplication(tools.first().id)))
            continue;
        tiles.append(tools);
    }
    return tiles;
}

void ShelfController::editTools(const std::function<void(DockGroups&)>& change)
{
    DockGroups model = DockGroups::load();
    // Copied before the change, because afterwards the old first ids can no longer be read from
    // the model.
    QList<QStringList> folders;
    for (const QStringList& group : std::as_const(model.groups))
        if (group.size() >= 2)
            folders.append(group);

    change(model);

    // A folder whose first id changed takes its place at the edge along, to the
    // first folder now named after one of its members.
    for (const QStringList& folder : std::as_const(folders)) {
        const bool kept = std::any_of(model.groups.cbegin(), model.groups.cend(),
            [&folder](const QStringList& group) { return group.size() >= 2 && group.first() == folder.first(); });
        if (kept)
            continue;
        const QString oldKey = SlotKey::tool(folder.first());
        const QMap<QString, FolderAnchor> before = folderAnchors();
        const auto found = before.constFind(oldKey);
        if (found == before.cend())
            continue;
        const FolderAnchor anchor = *found;
        // The old anchor goes even when no folder takes it over, as when [a, b] is split into
        // singles or joins c as [c, a, b].
        forgetFolder(oldKey);
        for (const QStringList& group : std::as_const(model.groups)) {
            // Taking a out of [a, b, c] leaves [b, c], whose first id was a member, so the anchor
            // moves from the key of a to that of b.
            if (group.size() < 2 || !folder.contains(group.first()))
                continue;
            const QString newKey = SlotKey::tool(group.first());
            QMap<QString, FolderAnchor> anchors = folderAnchors();
            // An anchor already stored under the new key wins over the one carried along.
            if (!anchors.contains(newKey)) {
                anchors.insert(newKey, anchor);
                setFolderAnchors(anchors);
            }
            break;
        }
    }

    model.save();
    closeStack();
    if (active) {
        closeStack();
        for (ShelfStrip* strip : std::as_const(strips))
            strip->populate();
    }
    Q_EMIT changed();
}

QMap<QString, FolderAnchor> ShelfController::folderAnchors() const
{
    // When set, the test anchors stand in for the settings in both reading and writing, so the
    // stored value is not touched.
    if (testAnchors)
        return *testAnchors;
    const std::optional<QByteArray> stored = DockPrefs::dockFolderAnchors.stored();
    return stored ? FolderAnchor::decode(*stored) : QMap<QString, FolderAnchor>();
}

void ShelfController::setFolderAnchors(const QMap<QString, FolderAnchor>& anchors)
{
    if (testAnchors) {
        testAnchors = anchors;
        return;
    }
    DockPrefs::dockFolderAnchors.set(FolderAnchor::encode(anchors));
}

void ShelfController::forgetFolder(const QString& key)
{
    QMap<QString, FolderAnchor> anchors = folderAnchors();
    if (anchors.remove(key) > 0)
        setFolderAnchors(anchors);
}
