// The dock's item list: one slot per application that runs as a regular
// application or that the user keeps, in the user's order; keeping, unkeeping,
// removing and adding applications.
#include "dock/DockPaths.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "platform/Workspace.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Whether the strips must be laid out anew for the new items: the slots, their
// processes or their kept state changed. Window counts alone do not count.
bool needsLayout(const QList<ShelfItem>& old, const QList<ShelfItem>& fresh)
{
    if (old.size() != fresh.size())
        return true;
    for (qsizetype i = 0; i < old.size(); ++i) {
        const ShelfItem& a = old[i];
        const ShelfItem& b = fresh[i];
        if (a.url != b.url || a.pinned != b.pinned || a.pids() != b.pids())
            return true;
    }
    return false;
}

} // namespace

void ShelfController::refresh(bool forceLayout)
{
    if (!active)
        return;

    // The running regular applications with a bundle, grouped by bundle path in
    // the order they first appear.
    // This program has no slot of its own, also while its panels show.
    QStringList paths;
    QHash<QString, QList<RunningApp>> groups;
    Workspace& ws = workspace();
    const qint32 self = ws.ownPid();
    for (const RunningApp& app : ws.running()) {
        if (!app.regular || app.bundlePath.isEmpty() || app.pid == self)
            continue;
        auto group = groups.find(app.bundlePath);
        if (group == groups.end()) {
            paths.append(app.bundlePath);
            groups.insert(app.bundlePath, { app });
        } else {
            group->append(app);
        }
    }

    // A removal lasts while the application runs with only the processes it had.
    for (auto it = removed.begin(); it != removed.end();) {
        const auto group = groups.constFind(it.key());
        bool stale = group == groups.cend();
        if (!stale)
            for (const RunningApp& app : *group)
                stale = stale || !it->contains(app.pid);
        it = stale ? removed.erase(it) : std::next(it);
    }
    paths.removeIf([this](const QString& path) { return removed.contains(path); });

    // Kept applications that do not run, while their files exist.
    const QStringList pins = DockPrefs::shelfPins.value();
    const QSet<QString> kept(pins.begin(), pins.end());
    QSet<QString> listed(paths.begin(), paths.end());
    for (const QString& path : pins)
        if (!groups.contains(path) && !listed.contains(path) && QFileInfo::exists(path)) {
            listed.insert(path);
            paths.append(path);
        }

    // The saved order first, then what it does not know yet.
    const QStringList saved = DockPrefs::shelfOrder.value();
    QStringList sequence;
    QSet<QString> placed;
    for (const QString& key : saved)
        if (listed.contains(key) && !placed.contains(key)) {
            placed.insert(key);
            sequence.append(key);
        }
    for (const QString& path : std::as_const(paths))
        if (!placed.contains(path)) {
            placed.insert(path);
            sequence.append(path);
        }

    const QMap<qint32, int> counts = WindowInfo::counts();
    QList<ShelfItem> fresh;
    fresh.reserve(sequence.size());
    for (const QString& path : std::as_const(sequence)) {
        ShelfItem item;
        item.url = QUrl::fromLocalFile(path);
        item.instances = groups.value(path);
        item.pinned = kept.contains(path);
        for (const RunningApp& app : std::as_const(item.instances))
            item.count += counts.value(app.pid);
        fresh.append(std::move(item));
    }

    // A tile drag holds on to the tiles it started with: try again later.
    for (const ShelfStrip* strip : std::as_const(strips))
        if (strip->dragActive) {
            schedule();
            return;
        }

    const bool layout = forceLayout || needsLayout(items, fresh);
    if (!layout && fresh == items)
        return;
    if (layout)
        closeStack();
    items = std::move(fresh);
    for (ShelfStrip* strip : std::as_const(strips)) {
        if (layout)
            strip->populate();
        else
            strip->updateTiles();
    }
    Q_EMIT changed();
}

void ShelfController::pin(const ShelfItem& item)
{
    const QString path = item.path();
    QStringList pins = DockPrefs::shelfPins.value();
    if (pins.contains(path))
        pins.removeAll(path);
    else
        pins.append(path);
    DockPrefs::shelfPins.set(pins);
    refresh(false);
}

void ShelfController::removePin(const ShelfItem& item)
{
    const QString path = item.path();
    QStringList pins = DockPrefs::shelfPins.value();
    pins.removeAll(path);
    DockPrefs::shelfPins.set(pins);
    QStringList order = DockPrefs::shelfOrder.value();
    order.removeAll(path);
    setOrder(order);
    if (!item.instances.isEmpty()) {
        const QList<qint32> ids = item.pids();
        removed.insert(path, QSet<qint32>(ids.begin(), ids.end()));
    }
    refresh(false);
}

void ShelfController::addPins(const QList<QUrl>& urls, qsizetype index, const QStringList& keys)
{
    QStringList added;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (QDir::isAbsolutePath(path) && QFileInfo::exists(path) && !added.contains(path))
            added.append(path);
    }
    if (added.isEmpty())
        return;
    for (const QString& path : std::as_const(added))
        removed.remove(path);
    const QStringList pins = DockPrefs::shelfPins.value();
    DockPrefs::shelfPins.set(DockPaths::merged(pins, added, pins.size()));
    QStringList order = DockPaths::merged(keys, added, index);
    const QSet<QString> taken(order.begin(), order.end());
    for (const QString& key : DockPrefs::shelfOrder.value())
        if (!taken.contains(key))
            order.append(key);
    setOrder(order);
    refresh(true);
}

void ShelfController::setOrder(const QStringList& keys)
{
    DockPrefs::shelfOrder.set(keys.size() > orderLimit ? keys.first(orderLimit) : keys);
}
