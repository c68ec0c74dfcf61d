/*
 * Derives a strip's segments from its slot list and turns them into widths and island rectangles.
 * The constructor names a segment for each slot and sets the cuts and the divider; gap(), extra()
 * and frames() only read that result. ordered() is independent of an instance and merges a saved
 * order with the slots present now.
 */
#include "dock/DockSections.h"

#include "dock/SlotKey.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

const QStringList& DockUtility::keys()
{
    static const QStringList keys { SlotKey::downloads, SlotKey::trash };
    return keys;
}

bool DockUtility::isUtility(const QString& key)
{
    return key == SlotKey::downloads || key == SlotKey::trash;
}

DockSections::DockSections(
    const QStringList& slots, const QSet<QString>& folders, const QMap<QString, QString>& assignments, DockLook look)
    : look(look)
{
    // A saved assignment wins over the kind of slot. Without one, a utility or folder gets a name
    // made from its own key and so stands alone, and the rest share the main segment.
    for (const QString& key : slots) {
        const auto assigned = assignments.constFind(key);
        if (assigned != assignments.constEnd())
            groups.append(*assigned);
        else if (DockUtility::isUtility(key) || folders.contains(key) || isDirectory(key))
            groups.append(SlotKey::ownPrefix + key);
        else
            groups.append(SlotKey::mainSegment);
    }
    const int count = int(slots.size());
    int last = -1;
    for (int k = count - 1; k >= 0; --k) {
        if (!DockUtility::isUtility(slots.at(k))) {
            last = k;
            break;
        }
    }
    // Two applications before both utilities give count 4 and last 1, so the divider is min(2, 1)
    // = 1 and the classic cut falls at 2. Without a utility at the end there is no classic cut.
    divider = std::min(std::max(count - 2, 0), std::max(last, 0));
    if (look == DockLook::segmented) {
        // Only neighbours are compared: main, main, own, main gives cuts at 2 and 3, so one name
        // can cover two separate segments.
        for (int k = 1; k < count; ++k)
            if (groups.at(k) != groups.at(k - 1))
                cuts.insert(k);
    } else if (last >= 0 && last < count - 1) {
        cuts.insert(divider + 1);
    }
}

double DockSections::gap() const
{
    return look == DockLook::segmented ? 18 : 12;
}

double DockSections::extra() const
{
    double width = gap() * double(cuts.size());
    if (look == DockLook::segmented)
        width += 3 * (groups.isEmpty() ? 2 : 4);
    return width;
}

QList<QRectF> DockSections::frames(const QRectF& bounds, const QList<double>& edges, const QRectF& search) const
{
    if (look != DockLook::segmented || edges.isEmpty())
        return { bounds };
    // The search island reaches h above and below the field and h + 3 to each side. With bounds 60
    // high and a field of 36, h is 12 and the sides get 15.
    const double h = (bounds.height() - search.height()) / 2;
    const QRectF island = search.adjusted(-(h + 3), -h, h + 3, h);
    if (edges.size() == 1)
        return { island };
    QList<QRectF> result;
    double x0 = edges.first() - 6;
    for (const int cut : cuts) {
        if (cut >= edges.size())
            break;
        // The 18 between segments splits into 6 padding, 6 open space and 6 padding. With a cut
        // edge at 200 this island ends at 188 and the next starts at 194.
        result.append(QRectF(x0, 0, edges.at(cut) - 18 + 6 - x0, bounds.height()));
        x0 = edges.at(cut) - 6;
    }
    result.append(QRectF(x0, 0, edges.last() + 6 - x0, bounds.height()));
    if (search.x() < edges.first())
        result.prepend(island);
    else
        result.append(island);
    return result;
}

bool DockSections::isDirectory(const QString& key)
{
    if (!key.startsWith(QLatin1Char('/')) || key.toLower().endsWith(QLatin1String(".app")))
        return false;
    const QFileInfo info(key);
    return info.isDir() && !info.isBundle();
}

QStringList DockSections::ordered(
    const QStringList& slots, const QStringList& order, const QMap<QString, QString>& assignments)
{
    const QSet<QString> present(slots.begin(), slots.end());
    const QSet<QString> saved(order.begin(), order.end());
    QStringList kept;
    for (const QString& key : order)
        if (present.contains(key) || DockUtility::isUtility(key))
            kept.append(key);
    QStringList fresh;
    QStringList tools;
    for (const QString& key : slots) {
        if (saved.contains(key))
            continue;
        (key.startsWith(SlotKey::toolPrefix) ? tools : fresh).append(key);
    }
    // New applications go behind the last kept key that is not an unassigned utility. Saved a,
    // trash plus a new b becomes a, b, trash; if only unassigned utilities were kept, the place is
    // 0.
    qsizetype insert = 0;
    for (qsizetype k = kept.size() - 1; k >= 0; --k) {
        const QString& key = kept.at(k);
        if (!(DockUtility::isUtility(key) && !assignments.contains(key))) {
            insert = k + 1;
            break;
        }
    }
    for (qsizetype k = 0; k < fresh.size(); ++k)
        kept.insert(insert + k, fresh.at(k));
    QStringList result;
    QSet<QString> seen;
    const std::array<const QStringList*, 3> parts { &tools, &kept, &DockUtility::keys() };
    // The first appearance of a key wins, so the utilities at the end are added only where the
    // saved order lacks them.
    for (const QStringList* part : parts)
        for (const QString& key : *part)
            if (!seen.contains(key)) {
                seen.insert(key);
                result.append(key);
            }
    return result;
}
