// Placing windows: the placement pass, its worker task and tail, focus follow and
// jumping to a window.
#include "tiling/TilingSession.h"

#include "base/Queues.h"
#include "panel/AppShell.h"
#include "platform/Accessibility.h"
#include "platform/LookPass.h"
#include "platform/Workspace.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingRescue.h"
#include "windows/WindowInfo.h"

#include <QPointer>
#include <QSet>

#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <limits>
#include <thread>

namespace {
// A column that shows no more than this much of itself is out of view.
constexpr double visibleStrip = 12;
// Focus follow waits this long after a pass began, and at least this long.
constexpr double passPause = 0.35;
constexpr double followDelay = 0.06;
constexpr double focusTimeout = 0.15;
// How long the screen may take to show the focus a pass asked for, and how
// long after a pass showed a window again its taking the focus counts as the
// window manager's doing.
constexpr double focusWait = 1.0;
constexpr double focusedWhenShownWindow = 1.0;
// Sliding: at most this many windows, six steps at 60 per second, given up
// when it runs late.
constexpr int maximumSliders = 6;
constexpr int slideSteps = 6;
constexpr double slideBudget = 0.105;

bool readsTrue(const AXValue& value)
{
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

struct Slide {
    qint64 id = 0;
    AXElement element;
    QPointF from;
    QPointF to;
};

// One placement pass as the worker carries it out.
struct Pass {
    QList<std::shared_ptr<TilingWindow>> windows;
    QHash<qint64, QRectF> targets;
    bool force = false;
    bool raise = false;
    bool slide = false;
    QUuid ticket;
    std::optional<qint64> focused;
    // The window an earlier raise asked the screen to focus.
    std::optional<qint64> asked;
    // A command's raise, which a window the user brings forward meanwhile wins
    // over. Other passes' raises stand: after a window closed, or the panel hid,
    // the window manager moves the focus on its own while they run.
    bool guarded = false;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

// What a pass did on the screen.
struct PassOutcome {
    // The windows that took the focus when it showed them again.
    QList<qint64> focusedWhenShown;
    // Someone else put the focus on another window while the pass ran.
    bool overtaken = false;
};

QList<Slide> slidesOf(const Pass& pass)
{
    QList<Slide> slides;
    Accessibility& ax = accessibility();
    for (const auto& window : pass.windows) {
        const auto target = pass.targets.constFind(window->id);
        if (target == pass.targets.cend())
            continue;
        const std::optional<QRectF> placed = window->placed();
        if (!placed || placed->size() != target->size() || std::fabs(placed->x() - target->x()) <= 1)
            continue;
        if (window->parked() || workspace().hasTerminated(window->app.pid))
            continue;
        if (readsTrue(ax.attribute(window->element, AX::fullScreen)))
            continue;
        slides.append(Slide { window->id, window->element, placed->topLeft(), target->topLeft() });
    }
    return slides;
}

// Eases the windows most of the way; the pass sets their final frames.
void slide(const QList<Slide>& slides)
{
    using clock = std::chrono::steady_clock;
    Accessibility& ax = accessibility();
    const clock::time_point t0 = clock::now();
    for (int k = 1; k <= slideSteps; ++k) {
        const double e = 1 - std::pow(1 - double(k) / (slideSteps + 1), 3);
        for (const Slide& s : slides) {
            const QPointF at(std::round(s.from.x() + e * (s.to.x() - s.from.x())),
                std::round(s.from.y() + e * (s.to.y() - s.from.y())));
            ax.setAttribute(s.element, AX::position, at);
        }
        const double d = std::chrono::duration<double>(clock::now() - t0).count();
        if (d > slideBudget)
            break;
        const double rest = double(k) / 60 - d;
        if (rest > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    }
}

// The raise that ended the previous pass runs on the window-access queue. It
// brings a minimised window back, so it must be done before this pass parks that
// window, not after. Bounded: a hung raise holds the placement back by 2 s at most.
void awaitEarlierRaises()
{
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> done = reached->get_future();
    // Only the queued item holds the promise: dropped unrun, it still releases the wait.
    WindowInfo::access().async([reached = std::move(reached)] { reached->set_value(); });
    done.wait_for(std::chrono::seconds(2));
}

PassOutcome carryOut(const Pass& pass)
{
    awaitEarlierRaises();
    const std::optional<qint64> focusBefore = pass.guarded ? workspace().focusedWindow() : std::nullopt;
    QList<AXElement> elements;
    elements.reserve(pass.windows.size());
    for (const auto& window : pass.windows)
        elements.append(window->element);
    accessibility().prefetch(elements);
    QList<Slide> slides;
    if (pass.slide) {
        slides = slidesOf(pass);
        if (slides.size() > maximumSliders)
            slides.clear();
    }
    QSet<qint64> sliding;
    for (const Slide& s : slides)
        sliding.insert(s.id);
    QList<qint64> focusedWhenShown;
    // Parked windows this pass shows again: the window manager may give them the
    // focus a moment later.
    QSet<qint64> shownAgain;
    const auto place = [&](const std::shared_ptr<TilingWindow>& window) {
        if (workspace().hasTerminated(window->app.pid))
            return;
        const bool wasParked = window->parked();
        if (pass.force)
            window->clearPlaced();
        const auto target = pass.targets.constFind(window->id);
        // The window the pass focuses shows, also when the user had minimised it.
        const bool reveal = pass.raise && pass.focused == window->id;
        if (window->apply(target == pass.targets.cend() ? std::nullopt : std::optional<QRectF>(*target), false, reveal))
            focusedWhenShown.append(window->id);
        if (wasParked && !window->parked())
            shownAgain.insert(window->id);
    };
    // The windows that do not slide (a new one, one that changes size, one to
    // park) take their frames at once, not after the others' slide.
    for (const auto& window : pass.windows)
        if (!sliding.contains(window->id))
            place(window);
    if (!slides.isEmpty()) {
        slide(slides);
        for (const auto& window : pass.windows)
            if (sliding.contains(window->id))
                place(window);
    }
    PassOutcome outcome;
    // A window the user clicked (or a program activated) while the windows moved
    // is nothing this pass or an earlier raise asked for.
    const std::optional<qint64> focusAfter = focusBefore ? workspace().focusedWindow() : std::nullopt;
    outcome.overtaken = focusBefore && focusAfter && focusAfter != focusBefore && focusAfter != pass.focused
        && focusAfter != pass.asked && !shownAgain.contains(*focusAfter);
    outcome.focusedWhenShown = std::move(focusedWhenShown);
    return outcome;
}
} // namespace

void TilingSession::apply(bool raise, bool force, bool command)
{
    if (!live())
        return;
    focusTicket = QUuid::createUuid();
    Pass pass;
    pass.ticket = focusTicket;
    pass.force = force;
    pass.raise = raise;
    pass.guarded = raise && command;
    const double spacing = gap();
    for (int i = 0; i < displays.size() && i < layouts.size(); ++i) {
        const QRectF area = layoutArea(i);
        const TilingFrames frames = layouts[i].frames(area, spacing);
        for (auto it = frames.cbegin(); it != frames.cend(); ++it)
            if (it.value().intersected(area).width() > visibleStrip)
                pass.targets.insert(it.key(), it.value());
    }
    for (auto it = scratch.cbegin(); it != scratch.cend(); ++it) {
        if (!shown.contains(it.key()))
            continue;
        for (qint64 id : it.value()) {
            if (const auto window = windows.constFind(id); window != windows.cend())
                pass.targets.insert(id, (*window)->original);
            else
                pass.targets.remove(id);
        }
    }
    pass.focused = desk().strip().focus;
    pass.asked = screenFocus_;
    QSet<qint64> parking;
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        if (free.contains(it.key()))
            continue;
        pass.windows.append(it.value());
        if (!pass.targets.contains(it.key()) && !it.value()->parked())
            parking.insert(it.key());
    }
    if (!parking.isEmpty()) {
        // A window this pass parks must not be raised again by the second raise of
        // an earlier focus request.
        WindowInfo::renewFocusRequest();
        // On disk before it happens: a run killed between the parking and the end
        // of the pass still leaves the next start a journal that un-minimises it.
        rescue_->keep(windows.values(), parking);
    }
    // The desktops this runs on have no reduced-motion preference to read; the
    // setting is the one switch.
    pass.slide = !force && !TilingPrefs::tilingNoMotion.value();
    if (pending)
        pending->store(true);
    pauseUntil = appClock().now() + passPause;
    pending = std::make_shared<std::atomic<bool>>(false);
    pass.cancelled = pending;
    passInFlight_ = true;
    surface.render(*this);

    QPointer<TilingSession> self(this);
    worker().async([self, pass = std::move(pass)] {
        if (pass.cancelled->load())
            return;
        const PassOutcome outcome = carryOut(pass);
        const std::optional<QRectF> target = pass.focused && pass.targets.contains(*pass.focused)
            ? std::optional<QRectF>(pass.targets.value(*pass.focused))
            : std::nullopt;
        onMain([self, ticket = pass.ticket, raise = pass.raise, focused = pass.focused, target, outcome] {
            if (self)
                self->tail(ticket, raise, focused, target, outcome.focusedWhenShown, outcome.overtaken);
        });
    });
    announce();
}

void TilingSession::tail(const QUuid& ticket, bool raise, std::optional<qint64> focused, std::optional<QRectF> target,
    const QList<qint64>& focusedWhenShown, bool overtaken)
{
    if (!live())
        return;
    const double now = appClock().now();
    for (auto it = focusedWhenShownAt_.begin(); it != focusedWhenShownAt_.end();)
        it = now - it.value() >= focusedWhenShownWindow ? focusedWhenShownAt_.erase(it) : std::next(it);
    for (qint64 id : focusedWhenShown)
        focusedWhenShownAt_.insert(id, now);
    if (focusTicket != ticket)
        return;
    passInFlight_ = false;
    const LookPass pass;
    remember();
    const auto window = focused ? windows.constFind(*focused) : windows.cend();
    if (overtaken) {
        // The user chose another window while this pass ran: raising the layout's
        // focus now would take that choice back. Focus follow takes it up instead.
        awaitFocusUntil_ = -std::numeric_limits<double>::infinity();
        followAfterPass_ = true;
    } else if (window == windows.cend()) {
        surface.hideGlow();
    } else {
        if (raise)
            raiseFocus(**window);
        surface.highlight(target, focused);
    }
    // What happened on the screen while the pass ran is looked at now.
    if (followAfterPass_) {
        followAfterPass_ = false;
        followSoon();
    }
}

void TilingSession::raiseFocus(const TilingWindow& window)
{
    window.info.select(window.app, false, [] {});
    // A window that takes no focus leaves the screen's focus where it is.
    if (!window.takesFocus)
        return;
    const double now = appClock().now();
    if (screenFocus_ != window.id || now < awaitFocusUntil_) {
        screenFocus_ = window.id;
        awaitFocusUntil_ = now + focusWait;
    }
}

void TilingSession::followSoon()
{
    afterEvent.cancel();
    const double delay = std::max(pauseUntil - appClock().now(), followDelay);
    afterEvent = appClock().after(delay, this, [this] { followPass(); });
}

void TilingSession::followPass()
{
    if (!live())
        return;
    if (passInFlight_) {
        followAfterPass_ = true;
        return;
    }
    const LookPass pass;
    const std::optional<RunningApp> front = workspace().frontmost();
    if (!front)
        return;
    QList<std::shared_ptr<TilingWindow>> owned;
    for (const auto& window : windows)
        if (window->app.pid == front->pid)
            owned.append(window);
    const QUuid ticket = focusTicket;
    const qint32 pid = front->pid;
    QPointer<TilingSession> self(this);
    worker().async([self, owned, pid, ticket] {
        Accessibility& ax = accessibility();
        const AXElement app = ax.application(pid);
        ax.setTimeout(app, focusTimeout);
        const AXValue focused = ax.attribute(app, AX::focusedWindow);
        std::optional<qint64> match;
        if (const auto* element = std::get_if<AXElement>(&focused)) {
            for (const auto& window : owned) {
                if (window->element == *element && !readsTrue(ax.attribute(window->element, AX::minimized))) {
                    match = window->id;
                    break;
                }
            }
        }
        onMain([self, ticket, match] {
            if (self)
                self->takeFocus(ticket, match);
        });
    });
}

void TilingSession::takeFocus(const QUuid& ticket, std::optional<qint64> match)
{
    if (!live())
        return;
    if (focusTicket != ticket) {
        // A pass began meanwhile: what was found may be older than it.
        if (passInFlight_)
            followAfterPass_ = true;
        else
            followSoon();
        return;
    }
    const LookPass pass;
    if (!userChose(match))
        return;
    if (!match || !displayHolding(*match)) {
        surface.hideGlow();
        return;
    }
    if (desk().strip().focus != match) {
        select(*match);
        apply(false, false);
        return;
    }
    const TilingFrames frames = desk().frames(layoutArea(screen), gap());
    const auto frame = frames.constFind(*match);
    surface.highlight(frame == frames.cend() ? std::nullopt : std::optional<QRectF>(*frame), match);
}

bool TilingSession::userChose(std::optional<qint64> match)
{
    const double now = appClock().now();
    const std::optional<qint64> focus = desk().strip().focus;
    if (now < awaitFocusUntil_) {
        if (match != screenFocus_) {
            // Not there yet: look again when the wait is over.
            afterEvent.cancel();
            afterEvent = appClock().after(awaitFocusUntil_ - now, this, [this] { followPass(); });
            return false;
        }
        awaitFocusUntil_ = -std::numeric_limits<double>::infinity();
    }
    if (match && match != focus) {
        const auto shown = focusedWhenShownAt_.constFind(*match);
        if (shown != focusedWhenShownAt_.cend() && now - shown.value() < focusedWhenShownWindow) {
            // Shown by a pass, focused by the window manager: the focus goes back.
            focusedWhenShownAt_.erase(shown);
            if (const auto window = focus ? windows.constFind(*focus) : windows.cend(); window != windows.cend())
                raiseFocus(**window);
            return false;
        }
    }
    if (focus && match == screenFocus_) {
        // The layout's focus cannot take the keyboard, so the screen's focus
        // stayed where it was: that is nobody's new choice.
        const auto window = windows.constFind(*focus);
        if (window != windows.cend() && !(*window)->takesFocus) {
            const TilingFrames frames = desk().frames(layoutArea(screen), gap());
            const auto frame = frames.constFind(*focus);
            surface.highlight(frame == frames.cend() ? std::nullopt : std::optional<QRectF>(*frame), focus);
            return false;
        }
    }
    screenFocus_ = match;
    return true;
}

void TilingSession::jump(qint64 id, bool summon)
{
    if (!live() || !windows.contains(id))
        return;
    hidePanel();
    if (summon || free.contains(id) || !displayHolding(id)) {
        takeOutOfLayouts(id);
        takeOutOfScratchpads(id);
        free.remove(id);
        TilingDesktop desktop = desk();
        if (desktop.index >= 0 && desktop.index < desktop.spaces.size())
            desktop.spaces[desktop.index].add(id);
        setDesk(desktop);
    }
    select(id);
    const std::shared_ptr<TilingWindow> window = windows.value(id);
    worker().async([window] { window->clearPlaced(); });
    apply(true, false);
}
