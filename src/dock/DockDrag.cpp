/*
 * Computes a slot drag from the pointer to what is stored. `insertion()` turns a position into an
 * index, `gapOffsets()` shifts the slots around that index for the preview, `moved()` builds the
 * new order from it, and `stored()` derives the segments, order and pin to save. Nothing is kept
 * between calls.
 */
#include "dock/DockDrag.h"

#include "dock/DockSections.h"

#include <QSet>

#include <algorithm>

namespace DockDrag {

QRectF zone(const QRectF& panel)
{
    return panel.adjusted(-20, -26, 20, 26);
}

int insertion(const QList<double>& edges, const std::set<int>& cuts, double segmentGap, double x)
{
    const qsizetype n = std::max<qsizetype>(0, edges.size() - 1);
    // With edges 0, 50, 110, 160, a cut at 2 and a gap of 10 the centres are 25, 75 and 135, so x
    // = 80 gives 2. No edges give 0.
    for (qsizetype i = 0; i < n; ++i) {
        const double g = cuts.count(int(i + 1)) ? segmentGap : 0;
        if (x < (edges.at(i) + edges.at(i + 1) - g) / 2)
            return int(i);
    }
    return int(n);
}

double gapWidth(double step)
{
    return std::clamp(step * 0.42, 12.0, 26.0);
}

QList<double> gapOffsets(qsizetype count, std::optional<qsizetype> dragged, std::optional<int> index, double step)
{
    QList<double> offsets(count, 0.0);
    if (!index || (dragged && (*index == *dragged || *index == *dragged + 1)))
        return offsets;
    // At a step of 50 the gap is 21, so the slots on either side move 10.5 apart; at the ends
    // there is only one to move.
    const double gap = gapWidth(step);
    for (qsizetype p = 0; p < count; ++p) {
        if (dragged && p == *dragged)
            continue;
        if (p == *index - 1)
            offsets[p] = -gap / 2;
        else if (p == *index)
            offsets[p] = gap / 2;
    }
    return offsets;
}

QStringList moved(const QStringList& slots, const QString& key, int index)
{
    const qsizetype cut = std::clamp<qsizetype>(index, 0, slots.size());
    QStringList order;
    // Starting with `key` skips its old place. The index counts the old list: a, b, c with a
    // dropped at 2 becomes b, a, c.
    QSet<QString> placed { key };
    for (qsizetype i = 0; i < cut; ++i)
        if (!placed.contains(slots.at(i))) {
            placed.insert(slots.at(i));
            order.append(slots.at(i));
        }
    order.append(key);
    for (qsizetype i = cut; i < slots.size(); ++i)
        if (!placed.contains(slots.at(i))) {
            placed.insert(slots.at(i));
            order.append(slots.at(i));
        }
    return order;
}

Stored stored(const QStringList& order, const std::optional<QString>& group, const std::optional<QString>& key,
    const QMap<QString, QString>& segments, const QStringList& pins, const QStringList& saved, bool isItem)
{
    Stored result;
    result.segments = segments;
    if (key) {
        if (group)
            result.segments.insert(*key, *group);
        result.pin = group && group->startsWith(QLatin1String("drop:")) && !key->startsWith(QLatin1String("tool:"))
            && !DockUtility::isUtility(*key) && !pins.contains(*key) && isItem;
        const QStringList& utilities = DockUtility::keys();
        // True only for both utility buttons, in their own order, as the last two.
        const bool atEnd
            = order.size() >= 2 && order.at(order.size() - 2) == utilities.at(0) && order.last() == utilities.at(1);
        if (DockUtility::isUtility(*key) || !atEnd)
            for (const QString& utility : utilities)
                if (!result.segments.contains(utility))
                    result.segments.insert(utility, QStringLiteral("own:") + utility);
    }
    result.order = order;
    QSet<QString> given(order.begin(), order.end());
    // Saved keys missing from the new order follow behind it, in their saved sequence.
    for (const QString& k : saved)
        if (!given.contains(k)) {
            given.insert(k);
            result.order.append(k);
        }
    return result;
}

} // namespace DockDrag
