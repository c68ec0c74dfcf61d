#pragma once

#include "base/Clock.h"
#include "dock/ShelfStyle.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

// The segments of a strip in the segmented look: which segment lies under the
// pointer, moving a whole segment, the segment entries of a tile's menu, and the
// hold beside the dock that makes a new segment at one of its ends. Nothing here
// applies to the classic look or the taskbar.
namespace DockSegments {

// A segment as the slot indexes [begin, end).
struct Range {
    int begin = 0;
    int end = 0;
    bool operator==(const Range&) const = default;
};

// The bounds 0, every cut and the slot count, taken pairwise.
QList<Range> ranges(const std::set<int>& cuts, qsizetype count);

// The segment name of the slot nearest to x (a segment's last slot ends 18
// before the next segment begins; ties go to the first), none outside the
// segmented look or when that slot is `excluding`.
std::optional<QString> at(DockLook look, const QStringList& slots, const QStringList& groups,
    const QList<double>& edges, const std::set<int>& cuts, double x, const std::optional<QString>& excluding);

// Whether dropping `key` onto the slot `target` joins a held segment: the
// target's segment is a "drop:" one that does not hold `key` yet.
bool joinsHeld(
    DockLook look, const QStringList& slots, const QStringList& groups, const QString& target, const QString& key);

// A fresh plain segment name; with `held`, a held one ("drop:" in front).
QString fresh(bool held = false);

// Moving the segment that holds `key` by `offset` places: the new order and
// every moved key's new segment name. The largest block that was "main" keeps
// "main", every other gets a fresh name, and a held segment stays held. None
// when the key is no slot or the place lies outside the strip.
struct Moved {
    QStringList order;
    QMap<QString, QString> segments;
};
std::optional<Moved> moveSegment(const QStringList& slots, const QStringList& groups, const std::set<int>& cuts,
    const QMap<QString, QString>& segments, const QString& key, int offset);

// The order that gives `key` a segment of its own: the key at the end of its
// segment, the rest in place. None when it is no slot.
std::optional<QStringList> separated(const QStringList& slots, const std::set<int>& cuts, const QString& key);

// One entry of a tile's segment menu: its title and what it does (0: a segment
// of its own, −1 / 1: the segment one place to the left / right).
struct Entry {
    QString title;
    int tag = 0;
    bool operator==(const Entry&) const = default;
};
QList<Entry> menu(DockLook look, const QStringList& slots, const std::set<int>& cuts, const QString& key);
QString menuTip();

} // namespace DockSegments

// A dragged slot held beside one end of the dock. After five seconds the hold is
// ready: dropping there then puts the slot into a new held segment at that end.
class DockSegmentHold {
public:
    enum class End { left, right };

    // The end beside which a point lies: within the dock's height and 26 above or
    // below, at most max(2 × height, 104) beside it, on the screen.
    static std::optional<End> endAt(const QPointF& point, const QRectF& dock, const QRectF& screen);
    // The hold window's frame beside the dock (screen coordinates, y growing
    // downward): 6 beside the dock, kept 2 inside the screen; when it had to be
    // kept inside, it stands 6 above the dock instead.
    static QRectF frame(End end, const QRectF& dock, const QRectF& screen, double step, double height);
    static constexpr double duration = 5;

    // Starts the hold's time on the clock; `onReady` runs when it has lasted
    // five seconds and the hold still stands.
    DockSegmentHold(QString key, End end, std::function<void()> onReady = {});
    ~DockSegmentHold();
    DockSegmentHold(const DockSegmentHold&) = delete;
    DockSegmentHold& operator=(const DockSegmentHold&) = delete;

    const QString key;
    const End end;
    const double start;
    bool ready = false;

    // Whether a release now counts: ready, or five seconds have passed.
    bool due() const;
    void cancel();

private:
    TimerHandle timer_;
};
