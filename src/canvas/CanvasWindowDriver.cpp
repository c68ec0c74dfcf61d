/*
 * Moves one window by accessibility writes and keeps a record of what was asked for, what was read
 * back and who put the window away. project() skips what is already done, brings the window back
 * if needed and passes the frame to setFrame(), which reads the result at once or leaves it owed
 * until deferReadBack(false). refusedShrink() and hasReturned() judge these records without asking
 * the window, so project() with the same target and its read-back must come first. changedFrame()
 * works the other way and takes the user's changes into the records.
 */
#include "canvas/CanvasWindowDriver.h"

#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "tiling/TilingWindow.h"
#include "windows/WindowInfo.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

namespace {
using Write = AXWrite;

// Refused in any way; a pending write may still be carried out.
bool refused(AXWrite written)
{
    return written != AXWrite::success && written != AXWrite::pending;
}

double systemNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void systemSleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::mutex& timingMutex()
{
    static std::mutex mutex;
    return mutex;
}

CanvasWindowDriver::Timing& timing()
{
    static CanvasWindowDriver::Timing current { systemNow, systemSleep };
    return current;
}

// Copies both functions under the lock, so a wait sleeps without the mutex and keeps one clock to
// its end even if setTiming() runs meanwhile.
CanvasWindowDriver::Timing currentTiming()
{
    std::lock_guard lock(timingMutex());
    return timing();
}

bool finite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

// Exact, without tolerance: 400 and 400.5 are different widths.
bool sameSize(const QRectF& a, const QRectF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}
} // namespace

void CanvasWindowDriver::setTiming(Timing next)
{
    std::lock_guard lock(timingMutex());
    timing() = Timing { next.now ? next.now : systemNow, next.sleep ? next.sleep : systemSleep };
}

const QStringList& CanvasWindowDriver::stateKeys()
{
    static const QStringList keys { AX::minimized, AX::fullScreen };
    return keys;
}

const QStringList& CanvasWindowDriver::frameKeys()
{
    static const QStringList keys { AX::position, AX::size };
    return keys;
}

CanvasWindowDriver::CanvasWindowDriver(std::shared_ptr<TilingWindow> window, const CanvasEdge& edge)
    : node(std::move(window))
    , last(node->original)
    , desired(node->original)
    , edge(edge)
{
}

bool CanvasWindowDriver::terminated() const
{
    return workspace().hasTerminated(node->app.pid);
}

// An unreadable state counts as not full screen here, while minimized() reports it as none;
// callers test minimized() first and stop there.
bool CanvasWindowDriver::fullScreen() const
{
    const AXValue value = accessibility().attribute(node->element, AX::fullScreen);
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

std::optional<bool> CanvasWindowDriver::minimized() const
{
    const AXValue value = accessibility().attribute(node->element, AX::minimized);
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag;
    return std::nullopt;
}

QRectF CanvasWindowDriver::currentFrame() const
{
    Accessibility& ax = accessibility();
    // A fresh read: the user may have moved the window a moment ago.
    ax.prefetchFrames({ node->element });
    const AXValue position = ax.attribute(node->element, AX::position);
    const AXValue size = ax.attribute(node->element, AX::size);
    const auto* point = std::get_if<QPointF>(&position);
    const auto* extent = std::get_if<QSizeF>(&size);
    if (point && extent)
        return QRectF(*point, *extent);
    return WindowInfo::frame(node->element);
}

// A successful write returns true even if the state is not seen before the deadline; a pending one
// has to be seen. With 0.045 s between looks, 1.15 s allows at most 26 of them.
bool CanvasWindowDriver::setMinimized(bool flag)
{
    const Write written = accessibility().write(node->element, AX::minimized, flag);
    if (refused(written))
        return false;
    const bool ok = written == Write::success;
    const Timing clock = currentTiming();
    const double deadline = clock.now() + settleLimit;
    // Starts empty, and an empty frame does not count as at rest, so un-minimising needs a second
    // look before it can succeed early.
    QRectF previous;
    while (true) {
        const std::optional<bool> state = minimized();
        if (state && *state == flag) {
            if (flag)
                return true;
            // Back on the screen once it has stopped moving there.
            const QRectF frame = WindowInfo::frame(node->element);
            if (!frame.isEmpty() && sameRect(frame, previous))
                return true;
            previous = frame;
        }
        clock.sleep(pollInterval);
        if (clock.now() >= deadline || terminated())
            break;
    }
    return ok;
}

void CanvasWindowDriver::setFrame(const QRectF& frame, bool resize, bool returning)
{
    if (!finite(frame))
        return;
    Accessibility& ax = accessibility();
    const AXElement& element = node->element;
    // A plain move needs one write and no read: the size is known from the last read and nobody
    // asks for another. Anything but success, pending included, goes on to the full path below.
    if (!resize && !returning && !verifyNext && sameSize(frame, last)
        && ax.write(element, AX::position, frame.topLeft()) == Write::success) {
        desired = frame;
        last = frame;
        touched = true;
        return;
    }
    verifyNext = false;
    // Set by a size write that succeeded before the move. From 800x600, 400x300 is sized first;
    // 400x900 grows on one axis and is sized after the move.
    bool sized = false;
    // Shrinking: the size first, so the window is small enough for the place.
    if (resize && frame.width() <= last.width() && frame.height() <= last.height())
        sized = ax.write(element, AX::size, frame.size()) == Write::success;
    ax.write(element, AX::position, frame.topLeft());
    // Growing (or returning): the size after the move, where it has room.
    if (resize && (returning || !sized))
        ax.write(element, AX::size, frame.size());
    // Recorded whatever the writes answered: desired is the request, and its difference from last
    // shows what the window made of it.
    desired = frame;
    touched = true;
    if (deferring_)
        owed_ = frame;
    else
        readBack(frame, true);
}

// After a batch the frames were read for all its windows at once.
void CanvasWindowDriver::readBack(const QRectF& written, bool fresh)
{
    QRectF now;
    if (fresh) {
        now = currentFrame();
    } else {
        Accessibility& ax = accessibility();
        const AXValue position = ax.attribute(node->element, AX::position);
        const AXValue size = ax.attribute(node->element, AX::size);
        const auto* point = std::get_if<QPointF>(&position);
        const auto* extent = std::get_if<QSizeF>(&size);
        now = point && extent ? QRectF(*point, *extent) : WindowInfo::frame(node->element);
    }
    // An empty read says nothing about the window, so the written frame stands in for it.
    last = now.isEmpty() ? written : now;
}

void CanvasWindowDriver::deferReadBack(bool defer)
{
    deferring_ = defer;
    // The debt is cleared as it is paid, so a second call with false reads nothing.
    if (!defer && owed_)
        readBack(*std::exchange(owed_, std::nullopt), false);
}

void CanvasWindowDriver::restore()
{
    if (terminated())
        return;
    const std::optional<bool> isMinimized = minimized();
    if (!isMinimized || fullScreen())
        return;
    const QRectF& original = node->original;
    // A window that stays minimised is not moved; one the user minimised is not brought up, as
    // parked is false for it.
    if (parked && *isMinimized && !setMinimized(false))
        return;
    if (!touched && !parked && sameRect(last, original) && sameRect(WindowInfo::frame(node->element), original))
        return;
    setFrame(original, true, true);
    // One second try if the window was read back somewhere else; after that it stays where it is.
    if (!sameRect(last, original))
        setFrame(original, true, true);
}

// Refuses a window that is already minimised, so that parked does not claim one the user put away.
bool CanvasWindowDriver::parkExplicitly()
{
    if (terminated() || manual)
        return false;
    const std::optional<bool> isMinimized = minimized();
    if (!isMinimized || *isMinimized || fullScreen())
        return false;
    parked = setMinimized(true);
    return parked;
}

void CanvasWindowDriver::project(const std::optional<QRectF>& target)
{
    if (terminated() || manual)
        return;
    // Compares with desired, not last: a window that refused the size is not written again for the
    // same target. Without a target, being parked or in the corner is enough.
    if (target ? (!parked && !outside && sameRect(desired, *target)) : (parked || outside))
        return;
    const std::optional<bool> isMinimized = minimized();
    if (!isMinimized || fullScreen())
        return;
    if (*isMinimized && !parked) {
        // The user minimised it: it stays out of the canvas's hands until it is back.
        manual = true;
        return;
    }
    // With a left corner at x 1 and a width of 800 the window goes to x -799, its right edge on
    // the corner. Only the position is written; last and desired keep the frame from before for
    // the way back.
    if (!target) {
        // Only a one-point sliver stays on the display.
        const QPointF position = edge.left ? QPointF(edge.corner.x() - last.width(), edge.corner.y()) : edge.corner;
        if (refused(accessibility().write(node->element, AX::position, position)))
            return;
        outside = true;
        touched = true;
        return;
    }
    if (parked && *isMinimized && !setMinimized(false))
        return;
    bool resize = true;
    bool returning = true;
    if (!parked) {
        // On the display a new size is one that differs from the last request. Coming from the
        // corner the size really kept counts too: asked for 400x300 but read as 500x300, the
        // window is sized again.
        resize = !sameSize(*target, desired) || (outside && !sameSize(*target, last));
        returning = false;
    }
    // Must read outside before it is cleared below; setFrame() then writes the size after the
    // move, if at all.
    returning = returning || outside;
    parked = false;
    outside = false;
    setFrame(*target, resize, returning);
}

std::optional<QSizeF> CanvasWindowDriver::projectZoomed(const QRectF& target)
{
    project(target);
    return refusedShrink(target);
}

// Up to one point too large still fits: for a target of 400x300, a window of 401x300 gives none
// and one of 480x300 gives (480, 0).
std::optional<QSizeF> CanvasWindowDriver::refusedShrink(const QRectF& target) const
{
    if (outside || manual || parked || !sameRect(desired, target))
        return std::nullopt;
    const double width = last.width() > target.width() + 1 ? last.width() : 0;
    const double height = last.height() > target.height() + 1 ? last.height() : 0;
    if (width > 0 || height > 0)
        return QSizeF(width, height);
    return std::nullopt;
}

bool CanvasWindowDriver::hasReturned(const QRectF& target, bool zoomedOut) const
{
    if (outside || manual || parked || !sameRect(desired, target) || last.isEmpty())
        return false;
    if (zoomedOut && (last.width() > target.width() + 1 || last.height() > target.height() + 1))
        return false;
    // Overlapping the target is enough; the window need not stand exactly on it.
    return last.intersects(target);
}

std::optional<QRectF> CanvasWindowDriver::changedFrame()
{
    // The move to the corner was the canvas's own and must not be reported as the user's.
    if (outside)
        return std::nullopt;
    const std::optional<bool> isMinimized = minimized();
    if (!isMinimized)
        return std::nullopt;
    if (*isMinimized) {
        if (!parked)
            manual = true;
        return std::nullopt;
    }
    if (fullScreen())
        return std::nullopt;
    const QRectF now = currentFrame();
    if (now.isEmpty())
        return std::nullopt;
    // A parked or manual window that is no longer minimised is reported even at its old frame,
    // because its return is the change.
    if (!parked && !manual && sameRect(now, last))
        return std::nullopt;
    manual = false;
    touched = true;
    // Bars the position-only shortcut once, so the next setFrame() checks by a read where the
    // window landed.
    verifyNext = true;
    parked = false;
    // With the user's frame as the last request, a later project() to the old place differs from
    // it and is written.
    desired = now;
    last = now;
    return now;
}
