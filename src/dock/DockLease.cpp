#include "dock/DockLease.h"

#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "dock/DockPrefs.h"
#include "platform/SystemDock.h"
#include "platform/Workspace.h"

#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

namespace {

const QString tileType = QStringLiteral("tile-type");
const QString tileData = QStringLiteral("tile-data");

// Numbers of the Dock's settings: Booleans count as numbers (true is 1).
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The list of dictionaries under a key; none for anything else.
std::optional<QVariantList> dictionaries(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList list = value.toList();
    for (const QVariant& entry : std::as_const(list))
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    return list;
}

QString typeOf(const QVariant& entry)
{
    const QVariant type = entry.toMap().value(tileType);
    return type.typeId() == QMetaType::QString ? type.toString() : QString();
}

// Tile units: half for a small spacer, one for every other entry.
double units(const QVariantList& tiles)
{
    double total = 0;
    for (const QVariant& tile : tiles)
        total += typeOf(tile) == QLatin1String("small-spacer-tile") ? 0.5 : 1;
    return total;
}

QVariantList tileList(const QString& key)
{
    return dictionaries(systemDock().value(key)).value_or(QVariantList());
}

// The saved values as the Dock takes them back: a Boolean stays a Boolean.
QVariant fromSaved(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    return value.toDouble();
}

} // namespace

namespace DockSlot {

const QStringList& group()
{
    static const QStringList types { QStringLiteral("small-spacer-tile"), QStringLiteral("spacer-tile"),
        QStringLiteral("spacer-tile"), QStringLiteral("spacer-tile"), QStringLiteral("spacer-tile"),
        QStringLiteral("spacer-tile"), QStringLiteral("small-spacer-tile") };
    return types;
}

bool bottom()
{
    const QVariant orientation = systemDock().value(QStringLiteral("orientation"));
    if (orientation.typeId() != QMetaType::QString)
        return true;
    return orientation.toString() == QLatin1String("bottom");
}

QVariantList list()
{
    SystemDock& dock = systemDock();
    dock.synchronize();
    const QVariant value = dock.value(key);
    if (!value.isValid())
        return {};
    const std::optional<QVariantList> tiles = dictionaries(value);
    if (!tiles)
        throw Failure(QStringLiteral("Dock-Einträge sind nicht lesbar."));
    return *tiles;
}

std::optional<TileRange> slot(const QVariantList& tiles)
{
    const QStringList& run = group();
    const qsizetype length = run.size();
    if (tiles.size() < length)
        return std::nullopt;
    QStringList types;
    types.reserve(tiles.size());
    for (const QVariant& tile : tiles)
        types.append(typeOf(tile));
    std::optional<TileRange> found;
    for (qsizetype start = 0; start + length <= types.size(); ++start) {
        bool matches = true;
        for (qsizetype i = 0; i < length && matches; ++i)
            matches = types[start + i] == run[i];
        if (!matches)
            continue;
        if (found)
            return std::nullopt; // two runs: the place is ambiguous
        found = TileRange { start, start + length };
    }
    return found;
}

void change(bool add, bool refresh)
{
    QVariantList tiles = list();
    const std::optional<TileRange> existing = slot(tiles);
    if (add) {
        if (!bottom())
            throw Failure(QStringLiteral("Zum Anheften das Dock unten positionieren."));
        if (existing) {
            if (DockPrefs::dockPinned.value())
                return;
            throw Failure(QStringLiteral("Diese Platzhalterfolge wird bereits im Dock verwendet."));
        }
        const qsizetype end = tiles.size();
        for (const QString& type : group())
            tiles.append(QVariantMap { { tileType, type }, { tileData, QVariantMap() } });
        const std::optional<TileRange> added = slot(tiles);
        if (!added || added->start != end)
            throw Failure(QStringLiteral("Platz im Dock nicht eindeutig."));
    } else {
        if (!existing || !DockPrefs::dockPinned.value()) {
            DockPrefs::dockPinned.set(false);
            return;
        }
        tiles.erase(tiles.begin() + existing->start, tiles.begin() + existing->end);
    }
    SystemDock& dock = systemDock();
    dock.setValue(key, tiles);
    if (!dock.synchronize())
        throw Failure(QStringLiteral("Dock konnte nicht angepasst werden."));
    DockPrefs::dockPinned.set(add);
    if (refresh)
        restartDock();
}

double baseSlots()
{
    SystemDock& dock = systemDock();
    const QVariantList apps = tileList(QStringLiteral("persistent-apps"));
    const QVariantList others = tileList(key);
    const QVariant showRecents = dock.value(QStringLiteral("show-recents"));
    const bool recentsOff = showRecents.typeId() == QMetaType::Bool && !showRecents.toBool();
    const QVariantList recents = recentsOff ? QVariantList() : tileList(QStringLiteral("recent-apps"));

    QSet<QString> identifiers { QStringLiteral("com.apple.finder") };
    for (const QVariantList* tiles : { &apps, &recents })
        for (const QVariant& tile : *tiles) {
            const QVariant data = tile.toMap().value(tileData);
            const QVariant identifier = data.toMap().value(QStringLiteral("bundle-identifier"));
            if (data.typeId() == QMetaType::QVariantMap && identifier.typeId() == QMetaType::QString)
                identifiers.insert(identifier.toString());
        }
    int running = 0;
    for (const RunningApp& app : workspace().running()) {
        if (!app.regular || app.bundleId.isEmpty() || identifiers.contains(app.bundleId))
            continue;
        identifiers.insert(app.bundleId);
        ++running;
    }
    return running + units(apps) + units(recents) + units(others) + 2;
}

void restartDock()
{
    SystemDock& dock = systemDock();
    if (const std::optional<qint32> pid = dock.process())
        dock.terminate(*pid);
}

} // namespace DockSlot

const QList<std::pair<QString, QVariant>>& DockLease::desired()
{
    static const QList<std::pair<QString, QVariant>> values {
        { QStringLiteral("autohide"), QVariant(true) },
        { QStringLiteral("autohide-delay"), QVariant(3.0) },
    };
    return values;
}

void DockLease::acquire()
{
    SystemDock& dock = systemDock();
    if (!dock.present())
        return;
    if (!DockSlot::bottom())
        throw Failure(QStringLiteral("Bitte das Apple-Dock unten platzieren."));
    // Saved before anything of the Dock changes, and only once: a lease taken
    // again (a launch after the program ended with the lease on) never saves the
    // leased values as the user's.
    if (!DockPrefs::shelfPreviousValues.value().isObject()) {
        QJsonObject saved;
        for (const auto& [key, leased] : desired()) {
            const QVariant current = dock.value(key);
            if (!isNumber(current))
                continue;
            if (current.typeId() == QMetaType::Bool)
                saved.insert(key, current.toBool());
            else
                saved.insert(key, current.toDouble());
        }
        pref().setDictionary(DockPrefs::shelfPreviousValues.key, saved);
    }
    for (const auto& [key, leased] : desired())
        dock.setValue(key, leased);
    if (dock.synchronize()) {
        restart();
        return;
    }
    restore(true);
    throw Failure(QStringLiteral("Dock-Einstellungen nicht verfügbar."));
}

void DockLease::restore(bool restartNow)
{
    SystemDock& dock = systemDock();
    const QJsonValue record = DockPrefs::shelfPreviousValues.value();
    if (!dock.present() || !record.isObject())
        return;
    const QJsonObject saved = record.toObject();
    dock.synchronize();
    for (const auto& [key, leased] : desired()) {
        const QVariant current = dock.value(key);
        // A value the user changed while the lease was on stays as it is.
        if (!isNumber(current) || current.toDouble() != leased.toDouble())
            continue;
        const QJsonValue before = saved.value(key);
        if (before.isBool() || before.isDouble())
            dock.setValue(key, fromSaved(before));
        else
            dock.setValue(key, QVariant());
    }
    if (dock.synchronize())
        DockPrefs::shelfPreviousValues.remove();
    if (restartNow)
        restart();
}

void DockLease::restart()
{
    DockSlot::restartDock();
}
