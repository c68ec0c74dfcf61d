#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

// The arithmetic of dragging a slot along a strip: where a drop lands, the gap
// that shows it, the order after the drop and what storing that order writes.
// Positions are in the strip's coordinates; everything here is pure.
namespace DockDrag {

// The dock zone: the panel's frame grown by 20 to the sides and 26 above and below.
QRectF zone(const QRectF& panel);

// The insertion index for x: the first slot whose centre lies right of x, the
// centre of a segment's last slot measured without the segment gap after it;
// the slot count right of every centre.
int insertion(const QList<double>& edges, const std::set<int>& cuts, double segmentGap, double x);

// The width of the gap the preview opens: 0.42 of the slot step, 12 to 26.
double gapWidth(double step);

// The horizontal offset of each slot while the gap shows at `index`. `dragged`
// is the slot being dragged, none for an item dragged in from elsewhere; a drop
// on it or just after it moves nothing, so no gap shows.
QList<double> gapOffsets(qsizetype count, std::optional<qsizetype> dragged, std::optional<int> index, double step);

// The order after dropping `key` at an insertion index: it moves there, every
// other key keeps its order, and a key that occurs twice stays at its first place.
QStringList moved(const QStringList& slots, const QString& key, int index);

// What storing an order writes.
struct Stored {
    QMap<QString, QString> segments; // "shelfSegments"
    QStringList order; // "shelfOrder", before the controller's 200-key cut
    bool pin = false; // the key becomes kept in the dock
};

// `order` is the strip's new order, `group` the segment `key` now joins,
// `segments`, `pins` and `saved` the stored values, `isItem` whether the
// controller shows an application under `key`. An application dropped into a
// held ("drop:") segment becomes kept; tools never do. A utility button that
// moved away from the end gives each utility button without a segment one of
// its own ("own:" and its key). Keys the strip does not show keep their places.
Stored stored(const QStringList& order, const std::optional<QString>& group, const std::optional<QString>& key,
    const QMap<QString, QString>& segments, const QStringList& pins, const QStringList& saved, bool isItem);

} // namespace DockDrag
