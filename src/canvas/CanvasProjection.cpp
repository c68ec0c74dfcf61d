// The camera of the canvas desktop and the projection that turns the boxes of the
// plane into real window frames: moving the camera changes only numbers here; a
// paced flush decides which windows stand where, which show as outlines and which
// leave the display, and hands one batch at a time to the worker.
#include "canvas/CanvasDesktop.h"

#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "tiling/TilingWindow.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// The desktop's own zoom range.
constexpr double zoomLow = 0.25;
constexpr double zoomHigh = 3;
// A window entering while the camera moves must show at least this much.
constexpr double leastEntering = 36;
// Distance kept from the top edge, other displays and minimum sizes while moving.
constexpr double margin = 12;
// The window being focused is clipped to the viewport less this much on each side.
constexpr double focusInset = 4;
// reveal(): the viewport inset left and right, and top and bottom; its scale range.
constexpr double revealSides = 18;
constexpr double revealEnds = 54;
constexpr double revealLow = 0.25;
constexpr double revealHigh = 1;
// resizeOutline(): the size range of a box, in plane units.
constexpr double outlineMinWidth = 200;
constexpr double outlineMinHeight = 120;
constexpr double outlineMax = 32768;

// Rectangles that merely share an edge do not count as intersecting.
bool intersectsAny(const QRectF& rect, const QList<QRectF>& others)
{
    for (const QRectF& other : others)
        if (rect.intersects(other))
            return true;
    return false;
}

using BatchItem = std::pair<std::shared_ptr<CanvasWindowDriver>, std::optional<QRectF>>;
} // namespace

// Moves the camera by screen points. Zero and non-finite steps are dropped before they can mark a
// motion or spoil the offset.
void CanvasDesktop::pan(double dx, double dy, std::optional<qint64> carry)
{
    if (!running || !std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0))
        return;
    // The screen frame is taken before the offset changes and turned back into plane units
    // afterwards. At scale 0.5 a pan of 10 points thus moves the carried box by -20 units.
    std::optional<QRectF> carried;
    if (carry) {
        const auto box = plane.boxes.constFind(*carry);
        if (box != plane.boxes.cend())
            carried = plane.toScreen(*box);
    }
    // flush() measures the settling time from here.
    lastMotion = appClock().now();
    plane.offset += QPointF(dx, dy);
    // A carried window keeps its place on the screen; a locked one stays on the plane.
    if (carried && !locked.contains(*carry)) {
        const QRectF box = plane.toPlane(*carried);
        plane.move(*carry, box.topLeft(), box.size());
    }
    schedule();
}

void CanvasDesktop::zoom(double factor, const QPointF& at)
{
    // The negated comparison also refuses a factor that is not a number.
    if (!running || !(factor > 0) || !std::isfinite(factor))
        return;
    double target = plane.scale * factor;
    if (target < zoomLow)
        target = zoomLow;
    else if (target >= zoomHigh)
        target = zoomHigh;
    // At the end of the range nothing changes, so no settling time starts and no pass is
    // scheduled.
    if (target == plane.scale)
        return;
    lastMotion = appClock().now();
    plane.scaleStep(target, at);
    schedule();
}

// Centres a box, shrinking the view only as far as needed, and asks for its focus. With a viewport
// of 1000 × 800 the area is 964 × 692: a box 1200 × 600 gets the scale 964 / 1200, about 0.80, and
// one 800 × 1000 gets 692 / 1000, about 0.69. lastMotion stays as it is, so this jump starts no
// settling time.
void CanvasDesktop::reveal(qint64 id)
{
    const auto box = plane.boxes.constFind(id);
    if (!running || box == plane.boxes.cend() || !drivers.contains(id))
        return;
    const QRectF area = viewport.adjusted(revealSides, revealEnds, -revealSides, -revealEnds);
    const double rw = area.width() / box->width();
    const double rh = area.height() / box->height();
    double target = revealHigh;
    if (rw < 1)
        target = std::max(std::min(rw, rh), revealLow);
    else if (rh < 1)
        target = std::max(rh, revealLow);
    // The anchor does not matter, since the offset is replaced next; that line needs the new
    // scale, so the order does.
    plane.scaleStep(target, QPointF());
    plane.offset = QPointF(viewport.center().x() - box->center().x() * plane.scale,
        viewport.center().y() - box->center().y() * plane.scale);
    pendingFocus = id;
    schedule();
}

// A rectangle larger than the viewport is never contained and gets centred.
void CanvasDesktop::focusAnchor(const QRectF& rect)
{
    const QRectF frame = plane.toScreen(rect);
    if (viewport.contains(frame))
        return;
    pan(viewport.center().x() - frame.center().x(), viewport.center().y() - frame.center().y(), std::nullopt);
}

void CanvasDesktop::resizeOutline(qint64 id, const QSizeF& size)
{
    const auto box = plane.boxes.constFind(id);
    if (!running || box == plane.boxes.cend() || locked.contains(id) || !std::isfinite(size.width())
        || !std::isfinite(size.height()))
        return;
    // A step below 2 rounds to whole units. With step 32, a width of 100 rounds to 3 steps but the
    // least is ceil(200 / 32) = 7, giving 224; the least height comes to 4 steps, 128.
    const double q = grid.step >= 2 ? double(grid.step) : 1;
    const double width
        = std::min(std::max(std::round(size.width() / q), std::ceil(outlineMinWidth / q)) * q, outlineMax);
    const double height
        = std::min(std::max(std::round(size.height() / q), std::ceil(outlineMinHeight / q)) * q, outlineMax);
    plane.move(id, box->topLeft(), QSizeF(width, height));
    schedule();
}

// Gathers any number of changes into one pass. While a batch is being written only the flag is
// set, and finishBatch() starts the next pass from it.
void CanvasDesktop::schedule()
{
    dirty = true;
    if (flushJob.active() || writing)
        return;
    // Waits out the rest of the current frame interval, or not at all when it has passed.
    const double delay = std::max(nextFrame - appClock().now(), 0.0);
    flushJob = appClock().after(delay, this, [this] {
        flushJob = TimerHandle();
        flush();
    });
}

void CanvasDesktop::flush()
{
    // Leaving here keeps `dirty` set, so the change is not lost.
    if (!running || !dirty || writing || !sampling.isEmpty())
        return;
    const double now = appClock().now();
    dirty = false;
    nextFrame = now + frameInterval;
    ++projectionCount;

    QMap<qint64, QRectF> frames = plane.frames(viewport);
    // The window to be focused is cut to what fits the viewport, and the loop below passes it on
    // unjudged: it is given a real frame, not an outline.
    if (pendingFocus) {
        const auto focused = frames.find(*pendingFocus);
        if (focused != frames.end())
            *focused = focused->intersected(viewport.adjusted(focusInset, focusInset, -focusInset, -focusInset));
    }
    // The time left until the camera counts as being at rest; zero or less means it does.
    const double settle = lastMotion + settleTime - now;

    // Which windows show as outlines, and which do not enter yet.
    Accessibility& ax = accessibility();
    QHash<qint64, QRectF> next;
    bool settling = false;
    for (auto it = frames.begin(); it != frames.end();) {
        const qint64 id = it.key();
        const QRectF r = it.value();
        if (pendingFocus && id == *pendingFocus) {
            ++it;
            continue;
        }
        // An unknown window yields an invalid size of -1 × -1, which no shown frame falls below,
        // even with the margin added.
        const QSizeF least = limits.value(id);
        const bool zoomedOut = plane.scale < 1;
        enum class Judgement { projected, outline, outlineSettling, away };
        // The first four tests hold at any time. After them a window already on the display, or
        // any window once the camera rests, is projected. The rest are stricter limits for windows
        // entering during a motion, so that one near a limit does not flip back and forth.
        const auto judge = [&] {
            // A frame the window system cannot carry: the window could not stand there.
            if (!ax.canHold(r))
                return Judgement::outline;
            if (r.top() < viewport.top())
                return Judgement::outline;
            if (intersectsAny(r, otherScreens))
                return Judgement::outline;
            if (zoomedOut && (r.width() < least.width() || r.height() < least.height()))
                return Judgement::outline;
            if (settle <= 0 || visible.contains(id))
                return Judgement::projected;
            const QRectF shown = viewport.intersected(r);
            // A window that already has an outline keeps it; any other stays away until the camera
            // rests.
            if (shown.width() < leastEntering || shown.height() < leastEntering)
                return outlines.contains(id) ? Judgement::outlineSettling : Judgement::away;
            if (r.top() < viewport.top() + margin)
                return Judgement::outlineSettling;
            if (intersectsAny(r.adjusted(-margin, -margin, margin, margin), otherScreens))
                return Judgement::outlineSettling;
            if (zoomedOut && (r.width() < least.width() + margin || r.height() < least.height() + margin))
                return Judgement::outlineSettling;
            return Judgement::projected;
        };
        switch (judge()) {
        case Judgement::projected:
            ++it;
            break;
        case Judgement::outlineSettling:
            settling = true;
            [[fallthrough]];
        case Judgement::outline:
            next.insert(id, r);
            ++it;
            break;
        case Judgement::away:
            settling = true;
            it = frames.erase(it);
            break;
        }
    }

    // Waiting windows need one more pass at the end of the settling time, even if nothing else
    // changes. Each pass replaces the timer, so further motion puts it off.
    settleEdge.cancel();
    settleEdge = TimerHandle();
    if (settling) {
        settleEdge = appClock().after(settle, this, [this] {
            if (!running)
                return;
            settleEdge = TimerHandle();
            schedule();
        });
    }

    QList<BatchItem> batch;
    QSet<qint64> shown;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        const auto driver = drivers.constFind(it.key());
        if (next.contains(it.key()) || driver == drivers.cend())
            continue;
        shown.insert(it.key());
        batch.append({ *driver, it.value() });
    }
    // Windows that were on the display and are not in the new set, outlined ones included, get an
    // empty frame in the batch, which sends them off.
    for (qint64 id : std::as_const(visible)) {
        const auto driver = drivers.constFind(id);
        if (!shown.contains(id) && driver != drivers.cend())
            batch.append({ *driver, std::nullopt });
    }
    QSet<qint64> returning;
    for (auto it = outlines.cbegin(); it != outlines.cend(); ++it)
        if (shown.contains(it.key()))
            returning.insert(it.key());
    outlines = next;
    // A window coming back keeps its outline until it is known to have arrived.
    for (qint64 id : std::as_const(returning))
        outlines.insert(id, frames.value(id));
    // This is what has been ordered, not yet what the worker has carried out.
    visible = shown;

    if (batch.isEmpty())
        return;
    nativeUpdates += batch.size();
    writing = true;
    const bool zoomedOut = plane.scale < 1;
    // The request travels with this batch; a reveal() during the writing sets a new one, which
    // finishBatch() then respects.
    const std::optional<qint64> focus = std::exchange(pendingFocus, std::nullopt);
    // Compared when the results come back, so that those of an earlier epoch are ignored.
    const QUuid started = epoch;
    QPointer<CanvasDesktop> self(this);
    worker().async([self, batch, zoomedOut, focus, returning, started] {
        Accessibility& ax = accessibility();
        QList<AXElement> elements;
        for (const auto& [driver, frame] : batch)
            elements.append(driver->node->element);
        // Every window's state in one read, and every frame the writes left in one
        // more once they are all sent.
        ax.prefetch(elements);
        const auto pidOf = [](const BatchItem& item) { return item.first->node->app.pid; };
        byApplication(batch, pidOf, [](const BatchItem& item) {
            item.first->deferReadBack(true);
            item.first->project(item.second);
        });
        const bool owed = std::any_of(
            batch.cbegin(), batch.cend(), [](const BatchItem& item) { return item.first->owesReadBack(); });
        if (owed)
            ax.prefetchFrames(elements);
        for (const auto& [driver, frame] : batch) {
            driver->deferReadBack(false);
            // The focused window is left out because its frame was clipped to the viewport, so a
            // larger size says nothing about its least size when zoomed out.
            const qint64 id = driver->node->id;
            // Zoomed out, a window that stays larger than its frame teaches its least size.
            if (!frame || !zoomedOut || focus == id)
                continue;
            if (const std::optional<QSizeF> kept = driver->refusedShrink(*frame)) {
                const CanvasWindowDriver* which = driver.get();
                const QSizeF size = *kept;
                onMain([self, started, id, which, size] {
                    if (self)
                        self->learnedLimit(started, id, which, size);
                });
            }
        }
        QList<qint64> returned;
        for (const auto& [driver, frame] : batch) {
            const qint64 id = driver->node->id;
            if (returning.contains(id) && frame && driver->hasReturned(*frame, zoomedOut && focus != id))
                returned.append(id);
        }
        onMain([self, started, returned, focus] {
            if (self)
                self->finishBatch(started, returned, focus);
        });
    });
}

// The driver is compared as well as the epoch, as the same id may have another driver by now.
// Limits only grow, each direction by itself: 400 × 150 known and 300 × 200 learned make 400 ×
// 200.
void CanvasDesktop::learnedLimit(const QUuid& started, qint64 id, const CanvasWindowDriver* driver, const QSizeF& size)
{
    if (epoch != started || drivers.value(id).get() != driver)
        return;
    const QSizeF known = limits.value(id);
    limits.insert(id, QSizeF(std::max(size.width(), known.width()), std::max(size.height(), known.height())));
    schedule();
}

void CanvasDesktop::finishBatch(const QUuid& started, const QList<qint64>& returned, std::optional<qint64> focus)
{
    // A batch of an earlier epoch changes nothing, not even `writing`.
    if (epoch != started)
        return;
    writing = false;
    for (qint64 id : returned)
        if (visible.contains(id))
            outlines.remove(id);
    // The window is selected only if no newer reveal() is waiting and it is still on the display.
    if (focus && !pendingFocus && visible.contains(*focus) && !launchOptions().preview) {
        const auto driver = drivers.constFind(*focus);
        if (driver != drivers.cend())
            (*driver)->node->info.select((*driver)->node->app, false, [] {});
    }
    updateSurface();
    // Catches up on changes that came while the batch was being written.
    if (dirty)
        schedule();
}
