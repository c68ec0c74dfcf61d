// What the tiling manager follows while it runs: the windows and applications
// (accessibility observers, workspace notifications), the displays, and the
// Option-swipe.
#include "tiling/TilingSession.h"

#include "platform/Accessibility.h"
#include "platform/EventTaps.h"
#include "platform/HotKeys.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "tiling/TilingPrefs.h"

#include <cmath>

namespace {
constexpr double observerTimeout = 0.12;
// The swipe: distance in points per step, and the pause that starts a new swipe.
constexpr double swipeStep = 85;
constexpr double swipePause = 0.25;
} // namespace

void TilingSession::watch(const TilingWindow& window)
{
    const qint32 pid = window.app.pid;
    Accessibility& ax = accessibility();
    auto observer = axObservers.find(pid);
    if (observer == axObservers.end()) {
        std::unique_ptr<AXObserver> created
            = ax.observe(pid, [this](const AXElement& element, const QString& name) { noticed(element, name); });
        if (!created)
            return;
        const AXElement app = ax.application(pid);
        ax.setTimeout(app, observerTimeout);
        created->add(app, AX::windowCreated);
        created->add(app, AX::focusedWindowChanged);
        observer = axObservers.emplace(pid, std::move(created)).first;
    }
    observer->second->add(window.element, AX::elementDestroyed);
    observer->second->add(window.element, AX::windowDeminiaturized);
}

void TilingSession::noticed(const AXElement& element, const QString& notification)
{
    if (!live())
        return;
    if (notification == AX::elementDestroyed) {
        for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
            if ((*it)->element == element) {
                const qint64 id = it.key();
                const bool focused = isFocus(id);
                remove(id);
                apply(focused, false);
                return;
            }
        }
        return;
    }
    if (notification == AX::windowCreated)
        scanSoon();
    else
        followSoon();
}

// The window manager gives the focus of a closed window to a window of its own
// choosing; the layout hands it to the neighbour that takes the closed one's
// place, and so must the screen.
bool TilingSession::isFocus(qint64 id) const
{
    return desk().strip().focus == id;
}

void TilingSession::listen()
{
    Workspace& ws = workspace();
    observers.push_back(
        connect(&ws, &Workspace::activated, this, [this](qint32 pid) { applicationEvent(pid, false); }));
    observers.push_back(connect(&ws, &Workspace::launched, this, [this](qint32 pid) { applicationEvent(pid, false); }));
    observers.push_back(
        connect(&ws, &Workspace::terminated, this, [this](qint32 pid) { applicationEvent(pid, true); }));
    // Another desktop shows other windows: tiling ends, and every window goes back.
    observers.push_back(connect(&ws, &Workspace::activeSpaceChanged, this, [this] {
        if (live())
            stop(false);
    }));
    observers.push_back(connect(&screens(), &Screens::screensChanged, this, [this] { screensChanged(); }));
}

void TilingSession::applicationEvent(qint32 pid, bool terminated)
{
    if (!live())
        return;
    Workspace& ws = workspace();
    if (pid == ws.ownPid()) {
        surface.hideGlow();
        return;
    }
    if (terminated) {
        axObservers.erase(pid);
        QList<qint64> gone;
        bool focused = false;
        for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
            if ((*it)->app.pid == pid) {
                gone.append(it.key());
                focused = focused || isFocus(it.key());
            }
        }
        for (qint64 id : gone)
            remove(id);
        if (!gone.isEmpty())
            apply(focused, false);
        return;
    }
    const std::optional<RunningApp> app = ws.application(pid);
    if (!app) {
        surface.hideGlow();
        return;
    }
    followSoon();
    if (!axObservers.count(pid) && app->regular)
        scanSoon();
}

void TilingSession::screensChanged()
{
    if (!live())
        return;
    const QList<TilingDisplay> now = TilingDisplay::list();
    bool same = now.size() == displays.size();
    for (int i = 0; same && i < now.size(); ++i)
        same = now[i].bounds == displays[i].bounds;
    if (!same) {
        stop(false);
        return;
    }
    displays = now;
    apply(false, false);
}

void TilingSession::gestures()
{
    gesture.reset();
    if (live() && TilingPrefs::tilingSwipe.value())
        gesture = eventTaps().monitorScroll([this](const ScrollEvent& event) { scrolled(event); });
}

void TilingSession::scrolled(const ScrollEvent& event)
{
    if (!live() || !(event.modifiers & hotkey::optionKey) || !event.precise || event.momentum)
        return;
    const double dx = event.deltaX;
    if (!(std::fabs(dx) > std::fabs(event.deltaY)))
        return;
    const double sign = dx < 0 ? -1 : 1;
    const double now = appClock().now();
    if (sign != scrollSign || now - scrollAt > swipePause)
        scrollSum = 0;
    scrollAt = now;
    scrollSign = sign;
    scrollSum += std::fabs(dx);
    if (scrollSum >= swipeStep) {
        scrollSum = 0;
        perform(dx < 0 ? QStringLiteral("focus right") : QStringLiteral("focus left"));
    }
}
