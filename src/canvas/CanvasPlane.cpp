/*
 * Keeps rectangles by id on a large plane, finds those in a given area, and maps them to the
 * screen as offset plus scale times the plane position. move() and remove() update the boxes
 * together with an index of square cells, so writing to the boxes directly would leave the index
 * stale. frames() turns the screen area into plane coordinates, lets visible() search the cells
 * that chunks() lists, and maps the hits back. fit() and scaleStep() change just scale and offset,
 * while arrange() places boxes through move(). Snapping to grid lines and picking a corner of the
 * display layout are separate helpers.
 */
#include "canvas/CanvasPlane.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Rejects NaN and infinity as well as far-off values. chunks() relies on this, since casting a
// double outside the range of qint64 is undefined.
bool within(double value)
{
    return std::isfinite(value) && std::fabs(value) < CanvasPlane::coordinateLimit;
}

bool edgesWithin(const QRectF& rect)
{
    return within(rect.left()) && within(rect.top()) && within(rect.right()) && within(rect.bottom());
}

// To the nearest whole number, halves away from zero.
double roundAway(double value)
{
    return std::round(value);
}

// Width and height are rounded apart from the position, so panning cannot change a frame's size by
// a point. The right edge may differ from its own rounding: 0.4 plus 10.4 gives 0 and 10, not 11.
QRectF rounded(const QRectF& rect)
{
    return QRectF(roundAway(rect.x()), roundAway(rect.y()), roundAway(rect.width()), roundAway(rect.height()));
}
} // namespace

size_t qHash(const CanvasPlane::Chunk& chunk, size_t seed) noexcept
{
    return qHashMulti(seed, chunk.x, chunk.y);
}

bool CanvasPlane::acceptable(const QRectF& rect)
{
    return edgesWithin(rect) && rect.width() > 0 && rect.height() > 0 && rect.width() < sizeLimit
        && rect.height() < sizeLimit;
}

// Both end cells are included, so a rectangle ending exactly on a cell border also lists the cell
// beyond it. With querying false the result depends on the rectangle alone, which lets remove()
// find the cells move() filled.
QList<CanvasPlane::Chunk> CanvasPlane::chunks(const QRectF& rect, bool querying) const
{
    QList<Chunk> result;
    if (!(rect.width() > 0) || !(rect.height() > 0) || !edgesWithin(rect))
        return result;
    const auto x0 = qint64(std::floor(rect.left() / cellSize));
    const auto x1 = qint64(std::floor(rect.right() / cellSize));
    const auto y0 = qint64(std::floor(rect.top() / cellSize));
    const auto y1 = qint64(std::floor(rect.bottom() / cellSize));
    // A query over a huge area (the camera far out) visits the occupied cells
    // instead of every cell of the range.
    const double range = double(x1 - x0 + 1) * double(y1 - y0 + 1);
    // With 10 occupied cells the bound is 64: a range of 8 by 8 is listed in full, one of 9 by 8
    // goes through the occupied cells. Those come in hash order, so callers cannot rely on the
    // order.
    if (querying && range > double(std::max<qsizetype>(64, 2 * cells.size()))) {
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const Chunk& c = it.key();
            if (c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1)
                result.append(c);
        }
        return result;
    }
    result.reserve(qsizetype(range));
    for (qint64 x = x0; x <= x1; ++x)
        for (qint64 y = y0; y <= y1; ++y)
            result.append(Chunk { x, y });
    return result;
}

void CanvasPlane::move(qint64 id, const QPointF& origin, const QSizeF& size)
{
    const QRectF rect(origin, size);
    // A rejected rectangle leaves the box already stored for this id in place.
    if (!acceptable(rect))
        return;
    remove(id);
    boxes.insert(id, rect);
    for (const Chunk& chunk : chunks(rect, false))
        cells[chunk].insert(id);
}

void CanvasPlane::remove(qint64 id)
{
    const auto found = boxes.constFind(id);
    if (found == boxes.cend())
        return;
    // Copied before the erase, because the cells to clear are worked out from the old box.
    const QRectF old = *found;
    boxes.erase(found);
    for (const Chunk& chunk : chunks(old, false)) {
        auto cell = cells.find(chunk);
        if (cell == cells.end())
            continue;
        cell->remove(id);
        // Dropping empty cells keeps cells.size() equal to the number of occupied ones, which the
        // bound in chunks() uses.
        if (cell->isEmpty())
            cells.erase(cell);
    }
}

QList<qint64> CanvasPlane::visible(const QRectF& rect) const
{
    const QList<Chunk> walk = chunks(rect, true);
    if (walk.isEmpty())
        return {};
    // The same first cell that chunks() starts from, needed below to count each box once.
    const auto x0 = qint64(std::floor(rect.left() / cellSize));
    const auto y0 = qint64(std::floor(rect.top() / cellSize));
    std::vector<qint64> found;
    for (const Chunk& chunk : walk) {
        const auto cell = cells.constFind(chunk);
        if (cell == cells.cend())
            continue;
        for (qint64 id : *cell) {
            const QRectF box = boxes.value(id);
            // A box in several cells counts in the first of them the walk visits
            // (the walk holds every cell of the range that has boxes).
            const qint64 firstX = std::max(qint64(std::floor(box.left() / cellSize)), x0);
            // A box over columns 1 to 3, searched from column 2 on, has max(1, 2) = 2 as its first
            // column and is skipped in column 3.
            const qint64 firstY = std::max(qint64(std::floor(box.top() / cellSize)), y0);
            if (firstX == chunk.x && firstY == chunk.y && box.intersects(rect))
                found.push_back(id);
        }
    }
    // Ascending ids make the result independent of hash order and of which way chunks() took.
    std::sort(found.begin(), found.end());
    return QList<qint64>(found.begin(), found.end());
}

// The inverse of toScreen(); the scale must not be zero. With scale 0.5 and offset 100, screen x
// 300 is plane x 400.
QRectF CanvasPlane::toPlane(const QRectF& screen) const
{
    return QRectF((screen.x() - offset.x()) / scale, (screen.y() - offset.y()) / scale, screen.width() / scale,
        screen.height() / scale);
}

QRectF CanvasPlane::toScreen(const QRectF& plane) const
{
    return QRectF(
        offset.x() + scale * plane.x(), offset.y() + scale * plane.y(), scale * plane.width(), scale * plane.height());
}

QMap<qint64, QRectF> CanvasPlane::frames(const QRectF& screen) const
{
    QMap<qint64, QRectF> result;
    if (!(scale > 0) || !std::isfinite(scale))
        return result;
    for (qint64 id : visible(toPlane(screen))) {
        const QRectF frame = toScreen(boxes.value(id));
        const QRectF shown = frame.intersected(screen);
        // The visible part decides whether a box counts, but the whole frame is returned,
        // including what lies off the screen.
        if (shown.width() >= leastShown && shown.height() >= leastShown)
            result.insert(id, rounded(frame));
    }
    return result;
}

void CanvasPlane::fit(const QRectF& screen)
{
    if (boxes.isEmpty() || !(screen.width() > 0) || !(screen.height() > 0))
        return;
    QRectF all;
    for (const QRectF& box : std::as_const(boxes))
        all = all.isNull() ? box : all.united(box);
    // The smaller ratio lets both dimensions fit. If the lower limit takes effect, the boxes can
    // still reach past the area.
    scale
        = std::clamp(std::min(screen.width() / all.width(), screen.height() / all.height()), minimumScale, fitMaximum);
    const QPointF mid = screen.center();
    // Solves offset + scale * centre = mid, which puts the centre of all boxes in the middle of
    // the area.
    offset = QPointF(mid.x() - scale * all.center().x(), mid.y() - scale * all.center().y());
}

void CanvasPlane::arrange(const QRectF& area, const CanvasGrid& grid, const QSet<qint64>& locked)
{
    std::vector<std::pair<qint64, QRectF>> movable;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        if (!locked.contains(it.key()))
            movable.emplace_back(it.key(), it.value());
    if (movable.empty())
        return;
    // Reading order: top row first, then left to right.
    std::sort(movable.begin(), movable.end(), [](const auto& a, const auto& b) {
        if (a.second.top() != b.second.top())
            return a.second.top() < b.second.top();
        if (a.second.left() != b.second.left())
            return a.second.left() < b.second.left();
        return a.first < b.first;
    });

    const bool gridded = grid.step > 0;
    // m is the least gap between boxes and q the unit that positions snap to. A step of 16 gives a
    // gap of 20, a step of 128 one of 48.
    const double m = gridded ? std::clamp(double(grid.step), 20.0, 48.0) : 20;
    const double q = gridded ? double(grid.step) : 1;
    // Rounds up, so snapping can widen a gap but not eat into it.
    const auto snap = [q](double v, double o) { return o + q * std::ceil((v - o) / q); };

    std::vector<QRectF> obstacles;
    for (qint64 id : locked) {
        const auto box = boxes.constFind(id);
        // Locked boxes are grown by the gap, so a candidate that misses the grown box also keeps
        // its distance.
        if (box != boxes.cend())
            obstacles.push_back(box->adjusted(-m, -m, m, m));
    }

    double padded = 0;
    double widest = 0;
    for (const auto& [id, box] : movable) {
        padded += (q * std::ceil((box.width() + m) / q)) * (q * std::ceil((box.height() + m) / q));
        widest = std::max(widest, box.width());
    }
    const double x0 = grid.origin.x() + q * std::ceil(m / q);
    const double firstRow = grid.origin.y() + q * std::ceil(m / q);
    // Aims for rows that give the layout the area's proportions: 1000000 square points in a 1440
    // by 900 area give about 1265. Taking at least the widest box lets every box fit in an empty
    // row.
    const double limit = x0 + std::max(std::sqrt(padded * area.width() / std::max(area.height(), 1.0)), widest);

    double x = x0;
    double y = firstRow;
    double bottom = firstRow;
    for (const auto& [id, box] : movable) {
        const double w = box.width();
        const double h = box.height();
        while (true) {
            // A box at the row's start is not wrapped, as a new row would offer it no more room.
            if (x > x0 && x + w > limit) {
                y = snap(bottom + m, grid.origin.y());
                bottom = y;
                x = x0;
            }
            const QRectF candidate(x, y, w, h);
            const auto hit = std::find_if(
                obstacles.cbegin(), obstacles.cend(), [&](const QRectF& o) { return o.intersects(candidate); });
            if (hit == obstacles.cend()) {
                // The loop runs over copies, so changing the boxes here does not disturb it.
                move(id, QPointF(x, y), QSizeF(w, h));
                bottom = std::max(bottom, y + h);
                x = snap(x + w + m, grid.origin.x());
                break;
            }
            const double r = snap(hit->right(), grid.origin.x());
            // Nothing has been placed in this row yet, so the whole row can drop below the
            // obstacle. Otherwise the box moves to the obstacle's right, and the wrap check runs
            // again. Touching edges do not intersect, so each step clears the obstacle it hit.
            if (x == x0 && r + w > limit) {
                y = snap(hit->bottom(), grid.origin.y());
                bottom = y;
            } else {
                x = r;
            }
        }
    }
}

void CanvasPlane::scaleStep(double target, const QPointF& anchor)
{
    const double next = std::clamp(scale * (target / scale), minimumScale, maximumScale);
    // Keeps the plane point under the anchor still, and must run before scale is replaced. Going
    // from 1 to 2 with anchor 100 and offset 40 gives -20, and plane point 60 stays at 100.
    offset = anchor - (anchor - offset) * (next / scale);
    scale = next;
}

void CanvasPlane::reset()
{
    cells.clear();
    boxes.clear();
    scale = 1;
    offset = QPointF();
}

const QList<qint64>& CanvasGrid::choices()
{
    static const QList<qint64> list { 0, 16, 32, 64, 128 };
    return list;
}

QRectF CanvasGrid::adjust(const QRectF& frame, const std::optional<QRectF>& previous, double scale) const
{
    if (step <= 0)
        return frame;
    // Half a screen point in plane units, plus a little for floating-point error. That is the most
    // a frame can shift when rounded to whole screen points.
    const double tolerance = 0.50001 / std::max(scale, CanvasPlane::minimumScale);
    const double s = double(step);
    const auto snapped = [s](double v, double o) { return o + s * roundAway((v - o) / s); };

    // One axis: its start and length in the frame, and in the previous frame.
    const auto axis = [&](double start, double length, double origin, std::optional<std::pair<double, double>> before) {
        double position = snapped(start, origin);
        double extent = 0;
        // An unchanged length means a move: the size is kept and the start snaps, unless it has
        // not changed either. With a step of 32, a length of 100 moved from 64 to 90 lands on 96
        // and stays 100 long.
        if (before && std::fabs(length - before->second) <= tolerance) {
            extent = before->second;
            if (std::fabs(start - before->first) <= tolerance)
                position = before->first;
        } else {
            // For a new length the far edge snaps as well, with one step as the minimum. Start 64
            // and length 110 end at 174, which snaps to 160 and leaves 96.
            extent = std::max(snapped(start + length, origin) - position, s);
        }
        return std::pair { position, extent };
    };
    std::optional<std::pair<double, double>> px, py;
    if (previous) {
        px = std::pair { previous->x(), previous->width() };
        py = std::pair { previous->y(), previous->height() };
    }
    const auto [x, width] = axis(frame.x(), frame.width(), origin.x(), px);
    const auto [y, height] = axis(frame.y(), frame.height(), origin.y(), py);
    return QRectF(x, y, width, height);
}

CanvasEdge::CanvasEdge(const QRectF& current, const QList<QRectF>& displays)
{
    QRectF all = current;
    for (const QRectF& display : displays)
        all = all.united(display);
    // The right edge is tested first, so a single display gets its bottom right corner. The corner
    // lies one point inside the display.
    if (current.right() == all.right()) {
        corner = QPointF(current.right() - 1, current.bottom() - 1);
        left = false;
        return;
    }
    if (current.left() == all.left()) {
        corner = QPointF(current.left() + 1, current.bottom() - 1);
        left = true;
        return;
    }
    // The current display lies between others here, so the first listed display reaching the
    // outermost right edge supplies the corner, with its own bottom edge.
    QRectF rightmost = current;
    for (const QRectF& display : displays) {
        if (display.right() == all.right()) {
            rightmost = display;
            break;
        }
    }
    corner = QPointF(rightmost.right() - 1, rightmost.bottom() - 1);
    left = false;
}
