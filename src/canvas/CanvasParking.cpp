// Parking and locks, and the whole-desktop layout commands of the canvas.
#include "canvas/CanvasDesktop.h"

#include "base/Queues.h"
#include "panel/AppShell.h"
#include "platform/Workspace.h"
#include "tiling/TilingWindow.h"

#include <QCollator>
#include <QPointer>

#include <cmath>

namespace {
// The viewport inset that fit() frames the windows in.
constexpr double fitSides = 36;
constexpr double fitEnds = 62;
// Lower bound for the scale fit() leaves behind. Windows spread too far apart to fit at a quarter
// size run past the viewport's edges instead of shrinking further.
constexpr double fitLeast = 0.25;

// The order the file manager sorts names in: case-insensitive, by the user's
// locale, digit runs by their value. The collator's own numeric mode is not
// there on every build of Qt, so digit runs are compared here.
int naturalCompare(const QCollator& collator, const QString& a, const QString& b)
{
    // Both names are walked in step, one run of digits or of other characters at a time, and the
    // first unequal pair of runs decides. For "Doc 9" and "Doc 10" the run "Doc " ties, then "9"
    // is shorter than "10", so the result is -1.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit(), db = b[j].isDigit();
        qsizetype ei = i, ej = j;
        // The character at i belongs to its own run, so a run holds at least one character and the
        // outer loop advances on each pass.
        while (ei < a.size() && a[ei].isDigit() == da)
            ++ei;
        while (ej < b.size() && b[ej].isDigit() == db)
            ++ej;
        const QStringView pa = QStringView(a).mid(i, ei - i), pb = QStringView(b).mid(j, ej - j);
        int order = 0;
        if (da && db) {
            QStringView na = pa, nb = pb;
            // One digit is kept, so "000" becomes "0" rather than an empty run. "007" and "7"
            // compare as equal here.
            while (na.size() > 1 && na.front() == QLatin1Char('0'))
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == QLatin1Char('0'))
                nb = nb.mid(1);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so long digit runs
            // cannot overflow.
            order = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
        } else {
            order = collator.compare(pa, pb);
        }
        if (order != 0)
            return order;
        i = ei;
        j = ej;
    }
    // All shared runs were equal: the name with characters left sorts after the other, and 0 means
    // both ended together.
    return (i < a.size()) - (j < b.size());
}

QList<ParkingChoice> sorted(QList<ParkingChoice> list, const QSet<qint64>& first)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const ParkingChoice& a, const ParkingChoice& b) {
        const bool aFirst = first.contains(a.id), bFirst = first.contains(b.id);
        if (aFirst != bFirst)
            return aFirst;
        const int order = naturalCompare(collator, a.label, b.label);
        if (order != 0)
            return order < 0;
        // Labels such as "Doc 7" and "Doc 07" tie, and the callers collect their entries from a
        // QSet, which has no fixed order. The id keeps the list the same from one call to the
        // next.
        return a.id < b.id;
    });
    return list;
}

QString choiceLabel(const CanvasWindowDriver& driver)
{
    const QString app = driver.node->app.name.isEmpty() ? QStringLiteral("App") : driver.node->app.name;
    const QString title = driver.node->info.title.isEmpty() ? app : driver.node->info.title;
    return title == app ? app : app + QStringLiteral(" · ") + title;
}
} // namespace

void CanvasDesktop::park(qint64 id)
{
    // This iterator points into plane.boxes, so the box has to be copied into sleeping before
    // plane.remove() erases the entry.
    const auto box = plane.boxes.constFind(id);
    if (!running || !visible.contains(id) || sleeping.contains(id) || !drivers.contains(id)
        || box == plane.boxes.cend())
        return;
    // Epoch and driver are captured now and compared again in the reply, which is dropped if
    // either has changed for this id in the meantime.
    const QUuid started = epoch;
    const std::shared_ptr<CanvasWindowDriver> driver = drivers.value(id);
    // The canvas's state changes before the driver has done its work, and the reply undoes it on
    // failure. While the id is in transitions, both choice lists leave it out and wake() refuses
    // it.
    transitions.insert(id);
    sleeping.insert(id, *box);
    outlines.remove(id);
    plane.remove(id);
    visible.remove(id);
    changed.remove(id);
    refreshParking();
    keepJournal();
    QPointer<CanvasDesktop> self(this);
    worker().async([self, started, id, driver] {
        const bool parked = driver->parkExplicitly();
        onMain([self, started, id, driver, parked] {
            if (!self || self->epoch != started || self->drivers.value(id) != driver)
                return;
            self->transitions.remove(id);
            // Undoes the early change: the box goes back from sleeping to the plane at its old
            // place and size. After a successful parking only the transition mark has to go.
            if (!parked && self->sleeping.contains(id)) {
                const QRectF box = self->sleeping.take(id);
                self->plane.move(id, box.topLeft(), box.size());
                self->schedule();
                self->visible.insert(id);
                self->keepJournal();
                appShell().toast(QStringLiteral("Canvas"), QStringLiteral("Das Fenster konnte nicht geparkt werden."));
            }
            self->refreshParking();
        });
    });
}

void CanvasDesktop::wake(qint64 id)
{
    // Unlike park(), this keeps the window in sleeping until the driver reports success, so a
    // failed attempt has no box to restore.
    const auto saved = sleeping.constFind(id);
    if (!running || transitions.contains(id) || !drivers.contains(id) || saved == sleeping.cend())
        return;
    const QUuid started = epoch;
    const QRectF box = *saved;
    const std::shared_ptr<CanvasWindowDriver> driver = drivers.value(id);
    focusAnchor(box);
    // Computed after focusAnchor(), so the target uses the scale and offset that call leaves
    // behind.
    const QRectF target = plane.toScreen(box);
    transitions.insert(id);
    refreshParking();
    QPointer<CanvasDesktop> self(this);
    worker().async([self, started, id, driver, target] {
        bool woken = false;
        // For an ended application the driver is not called and woken stays false.
        if (!workspace().hasTerminated(driver->node->app.pid)) {
            driver->project(target);
            // minimized() may have no answer; an empty optional differs from false, so an unknown
            // state counts as still parked.
            woken = !driver->parked && !driver->manual && driver->minimized() == std::optional<bool>(false);
        }
        onMain([self, started, id, driver, woken] {
            if (!self || self->epoch != started || self->drivers.value(id) != driver)
                return;
            self->transitions.remove(id);
            if (woken) {
                const QRectF rect = self->sleeping.take(id);
                self->plane.move(id, rect.topLeft(), rect.size());
                self->schedule();
                self->visible.insert(id);
                self->keepJournal();
            } else {
                appShell().toast(
                    QStringLiteral("Canvas"), QStringLiteral("Das Fenster ist noch geparkt. Versuche es erneut."));
            }
            self->refreshParking();
        });
    });
}

void CanvasDesktop::toggleLock(qint64 id)
{
    if (!running || !drivers.contains(id))
        return;
    // Unlocking works for any window with a driver, but a new lock needs a visible or outlined
    // one. A parked window can therefore lose its lock but not gain one.
    if (locked.contains(id))
        locked.remove(id);
    else if (visible.contains(id) || outlines.contains(id))
        locked.insert(id);
    refreshParking();
}

QList<ParkingChoice> CanvasDesktop::lockChoices() const
{
    QSet<qint64> candidates = visible;
    for (auto it = outlines.cbegin(); it != outlines.cend(); ++it)
        candidates.insert(it.key());
    // Locked windows are added even when parked, so their locks can still be released from this
    // list. They are also sorted to the top.
    candidates.unite(locked);
    QList<ParkingChoice> list;
    for (qint64 id : std::as_const(candidates)) {
        const auto driver = drivers.constFind(id);
        if (transitions.contains(id) || driver == drivers.cend())
            continue;
        list.append(ParkingChoice { id, choiceLabel(**driver), sleeping.contains(id) });
    }
    return sorted(list, locked);
}

QList<ParkingChoice> CanvasDesktop::parkingChoices() const
{
    QSet<qint64> candidates = visible;
    for (auto it = sleeping.cbegin(); it != sleeping.cend(); ++it)
        candidates.insert(it.key());
    QList<ParkingChoice> list;
    QSet<qint64> asleep;
    for (qint64 id : std::as_const(candidates)) {
        const auto driver = drivers.constFind(id);
        if (transitions.contains(id) || driver == drivers.cend())
            continue;
        list.append(ParkingChoice { id, choiceLabel(**driver), sleeping.contains(id) });
        if (sleeping.contains(id))
            asleep.insert(id);
    }
    // Parked windows come first, then the visible ones, each group by name.
    return sorted(list, asleep);
}

void CanvasDesktop::refreshParking()
{
    updateSurface();
    if (pageShown())
        announce();
}

void CanvasDesktop::arrange()
{
    if (!running)
        return;
    const bool movable
        = std::any_of(plane.boxes.keyBegin(), plane.boxes.keyEnd(), [this](qint64 id) { return !locked.contains(id); });
    // Leaving here keeps the earlier undo snapshot, which would otherwise be replaced by one of an
    // unchanged plane.
    if (!movable)
        return;
    beforeArrangement = plane;
    plane.arrange(viewport, grid, locked);
    fit();
    // An arrangement never ends zoomed in.
    if (plane.scale > 1) {
        lastMotion = appClock().now();
        plane.scaleStep(1, viewport.center());
        schedule();
    }
    if (pageShown())
        announce();
}

void CanvasDesktop::fit()
{
    if (!running)
        return;
    plane.fit(viewport.adjusted(fitSides, fitEnds, -fitSides, -fitEnds));
    // The insets are equal on opposite sides, so the framed boxes are centred on the viewport's
    // centre. Scaling around that same point keeps them centred.
    if (plane.scale < fitLeast)
        plane.scaleStep(fitLeast, viewport.center());
    schedule();
}

void CanvasDesktop::undoArrangement()
{
    if (!running || !beforeArrangement)
        return;
    // Taking the snapshot out makes a second undo do nothing.
    const CanvasPlane before = *std::exchange(beforeArrangement, std::nullopt);
    // Windows that have left the plane since are not brought back, newer ones stay where they are,
    // and locked ones are not moved.
    for (auto it = before.boxes.cbegin(); it != before.boxes.cend(); ++it)
        if (plane.boxes.contains(it.key()) && !locked.contains(it.key()))
            plane.move(it.key(), it->topLeft(), it->size());
    // The anchor does not matter, because the offset is overwritten on the next line.
    plane.scaleStep(before.scale, QPointF());
    plane.offset = before.offset;
    schedule();
    if (pageShown())
        announce();
}

void CanvasDesktop::alignVisible()
{
    if (!running || grid.step <= 0)
        return;
    const double s = double(grid.step);
    const QPointF o = grid.origin;
    // Halves away from zero.
    const auto line = [s](double at, double origin) { return origin + std::round((at - origin) / s) * s; };
    for (qint64 id : std::as_const(visible)) {
        const auto box = plane.boxes.constFind(id);
        if (locked.contains(id) || box == plane.boxes.cend())
            continue;
        // Each edge is snapped by itself, so the size can change too. With a step of 32 and the
        // origin at 0, a box from 50 to 150 becomes 64 to 160, 96 wide.
        const double left = line(box->left(), o.x()), right = line(box->left() + box->width(), o.x());
        const double top = line(box->top(), o.y()), bottom = line(box->top() + box->height(), o.y());
        // Both edges of a small box can land on the same line, as 34 and 44 both do on 32; the box
        // then gets one full step.
        plane.move(id, QPointF(left, top), QSizeF(std::max(right - left, s), std::max(bottom - top, s)));
    }
    schedule();
}
