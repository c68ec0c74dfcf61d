/*
 * Works out segments as index ranges over the slot list and computes new orders and names from
 * them, without changing the strip itself. ranges() is the common base: moving, separating and the
 * menu all find a key's segment through it. Results come back as values, and an empty optional
 * means that nothing applies. DockSegmentHold is separate from this and times a slot held beside
 * the dock, using the application clock.
 */
#include "dock/DockSegments.h"

#include <QUuid>

#include <algorithm>
#include <limits>

namespace DockSegments {

// Cuts at 3 and 5 with 7 slots give [0, 3), [3, 5) and [5, 7). Cuts outside the slots are skipped,
// so only an empty strip yields an empty range, the single [0, 0).
QList<Range> ranges(const std::set<int>& cuts, qsizetype count)
{
    QList<int> bounds { 0 };
    for (int cut : cuts)
        if (cut > 0 && cut < count)
            bounds.append(cut);
    bounds.append(int(count));
    QList<Range> list;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        list.append({ bounds.at(i), bounds.at(i + 1) });
    return list;
}

std::optional<QString> at(DockLook look, const QStringList& slots, const QStringList& groups,
    const QList<double>& edges, const std::set<int>& cuts, double x, const std::optional<QString>& excluding)
{
    if (look != DockLook::segmented)
        return std::nullopt;
    // There is one more edge than slots, as slot i spans edges i to i + 1; the minimum keeps all
    // three lists in range.
    const qsizetype n = std::min({ slots.size(), groups.size(), edges.size() - 1 });
    std::optional<qsizetype> best;
    double nearest = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < n; ++i) {
        const double end = edges.at(i + 1) - (cuts.count(int(i + 1)) ? 18 : 0);
        // The distance is 0 inside a slot and otherwise runs to its nearer end. The strict
        // comparison below lets the first slot win a tie.
        const double distance = std::max({ edges.at(i) - x, x - end, 0.0 });
        if (distance < nearest) {
            nearest = distance;
            best = i;
        }
    }
    // An excluded nearest slot gives no result; the next nearest is not tried.
    if (!best || (excluding && slots.at(*best) == *excluding))
        return std::nullopt;
    return groups.at(*best);
}

bool joinsHeld(
    DockLook look, const QStringList& slots, const QStringList& groups, const QString& target, const QString& key)
{
    if (look != DockLook::segmented)
        return false;
    const qsizetype t = slots.indexOf(target);
    if (t < 0 || t >= groups.size() || !groups.at(t).startsWith(QLatin1String("drop:")))
        return false;
    for (qsizetype i = 0; i < slots.size() && i < groups.size(); ++i)
        if (slots.at(i) == key && groups.at(i) == groups.at(t))
            return false;
    return true;
}

QString fresh(bool held)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return held ? QStringLiteral("drop:") + id : id;
}

// Moves a block of slots and renames the blocks. Slots a, b in main and c, d, e in another
// segment, with key a and offset 1, become c, d, e, a, b: a and b stay main and the others get a
// fresh name. New names are needed because segments are told apart by comparing neighbours, so two
// blocks of one name would merge once they touch.
std::optional<Moved> moveSegment(const QStringList& slots, const QStringList& groups, const std::set<int>& cuts,
    const QMap<QString, QString>& segments, const QString& key, int offset)
{
    const qsizetype slot = slots.indexOf(key);
    if (slot < 0)
        return std::nullopt;
    const QList<Range> list = ranges(cuts, slots.size());
    qsizetype k = 0;
    while (k < list.size() && !(slot >= list.at(k).begin && slot < list.at(k).end))
        ++k;
    const qsizetype b = k + offset;
    if (k >= list.size() || b < 0 || b >= list.size())
        return std::nullopt;

    // The blocks, each remembering whether its first slot was "main".
    struct Block {
        QStringList keys;
        bool main = false;
    };
    QList<Block> blocks;
    for (const Range& r : list)
        blocks.append({ slots.mid(r.begin, r.end - r.begin), groups.value(r.begin) == QLatin1String("main") });
    blocks.move(k, b);

    // On equal size the first block in the new order keeps main. The pointer stays valid because
    // the blocks are not changed after this.
    const Block* largest = nullptr;
    for (const Block& block : std::as_const(blocks))
        if (block.main && (!largest || block.keys.size() > largest->keys.size()))
            largest = &block;

    Moved result;
    // Starting from the saved map preserves the assignments of keys that are not slots at present.
    result.segments = segments;
    for (const Block& block : std::as_const(blocks)) {
        // Whether a block is held is read from the saved segment of its first key, so that key
        // speaks for the whole block.
        const QString name = largest && block.keys == largest->keys
            ? QStringLiteral("main")
            : fresh(segments.value(block.keys.first()).startsWith(QLatin1String("drop:")));
        for (const QString& member : block.keys)
            result.segments.insert(member, name);
        result.order += block.keys;
    }
    return result;
}

std::optional<QStringList> separated(const QStringList& slots, const std::set<int>& cuts, const QString& key)
{
    const qsizetype slot = slots.indexOf(key);
    if (slot < 0)
        return std::nullopt;
    for (const Range& r : ranges(cuts, slots.size())) {
        if (slot < r.begin || slot >= r.end)
            continue;
        QStringList order = slots;
        // The move stays within one range, so the cuts keep their indexes: a, b, c | d with key a
        // becomes b, c, a | d.
        order.move(slot, r.end - 1);
        return order;
    }
    return std::nullopt;
}

QList<Entry> menu(DockLook look, const QStringList& slots, const std::set<int>& cuts, const QString& key)
{
    QList<Entry> entries;
    const qsizetype slot = slots.indexOf(key);
    if (look != DockLook::segmented || slot < 0)
        return entries;
    const QList<Range> list = ranges(cuts, slots.size());
    for (qsizetype j = 0; j < list.size(); ++j) {
        if (slot < list.at(j).begin || slot >= list.at(j).end)
            continue;
        // A slot that is alone already has its own segment, so the entry is left out. The tags of
        // the other two equal the offset that moveSegment() takes.
        if (list.at(j).end - list.at(j).begin > 1)
            entries.append({ QStringLiteral("Eigenes Segment erstellen"), 0 });
        if (j > 0)
            entries.append({ QStringLiteral("Segment nach links"), -1 });
        if (j + 1 < list.size())
            entries.append({ QStringLiteral("Segment nach rechts"), 1 });
    }
    return entries;
}

// The segment drag's key is Control here (Super and Alt belong to the window
// manager's drags), on German keyboards "Strg".
QString menuTip()
{
    return QStringLiteral("Mit Strg ziehen, um das ganze Segment zu verschieben.");
}

} // namespace DockSegments

std::optional<DockSegmentHold::End> DockSegmentHold::endAt(
    const QPointF& point, const QRectF& dock, const QRectF& screen)
{
    // Inclusive edges: a point on the screen's last pixel row still counts.
    if (point.x() < screen.left() || point.x() > screen.right() || point.y() < screen.top()
        || point.y() > screen.bottom())
        return std::nullopt;
    if (std::abs(point.y() - dock.center().y()) > dock.height() / 2 + 26)
        return std::nullopt;
    // A dock 60 high reaches 120 to each side, one 40 high still 104. The dock's own left edge is
    // excluded, while its right edge counts as beside it.
    const double reach = std::max(2 * dock.height(), 104.0);
    if (point.x() >= dock.left() - reach && point.x() < dock.left())
        return End::left;
    if (point.x() >= dock.right() && point.x() <= dock.right() + reach)
        return End::right;
    return std::nullopt;
}

QRectF DockSegmentHold::frame(End end, const QRectF& dock, const QRectF& screen, double step, double height)
{
    const double w = step + 12;
    const double wanted = end == End::right ? dock.right() + 6 : dock.left() - 6 - w;
    // The inner max keeps the upper limit from falling below the lower one on a very narrow
    // screen, which std::clamp does not allow. With step 52 the width is 64; a dock ending at 1900
    // on a screen ending at 1920 wants 1906 and gets 1854.
    const double x = std::clamp(wanted, screen.left() + 2, std::max(screen.left() + 2, screen.right() - w - 2));
    // Beside the dock its bottom lines up with the dock's; kept inside the
    // screen it stands 6 above the dock.
    const double y = x == wanted ? dock.bottom() - height : dock.top() - 6 - height;
    return QRectF(x, y, w, height);
}

DockSegmentHold::DockSegmentHold(QString key, End end, std::function<void()> onReady)
    : key(std::move(key))
    , end(end)
    , start(appClock().now())
{
    // The callback captures this, so the timer must not outlive the hold; the destructor cancels
    // it for that reason. ready is set first, so onReady already sees the finished state.
    timer_ = appClock().after(duration, nullptr, [this, onReady = std::move(onReady)] {
        ready = true;
        if (onReady)
            onReady();
    });
}

DockSegmentHold::~DockSegmentHold()
{
    timer_.cancel();
}

bool DockSegmentHold::due() const
{
    // The clock is asked as well, so a release counts after five seconds even if the timer's
    // callback has not run yet.
    return ready || appClock().now() - start >= duration;
}

void DockSegmentHold::cancel()
{
    timer_.cancel();
}
