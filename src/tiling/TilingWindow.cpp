#include "tiling/TilingWindow.h"

#include "platform/Screens.h"

namespace {
// Each message to a managed window may wait this long for its application.
constexpr double messagingTimeout = 0.18;

bool readsTrue(const AXValue& value)
{
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

TilingDisplay::DockStrip& dockStrip()
{
    static TilingDisplay::DockStrip strip;
    return strip;
}

// The checks a listed window must pass, in the order they are made.
bool qualifies(Accessibility& ax, const WindowInfo& info, const QSet<qint64>& known)
{
    if (!info.id || known.contains(qint64(*info.id)))
        return false;
    if (!info.element || info.minimized)
        return false;
    if (info.rect.width() < TilingWindow::minimumWidth || info.rect.height() < TilingWindow::minimumHeight)
        return false;
    const AXValue subrole = ax.attribute(*info.element, AX::subrole);
    const auto* text = std::get_if<QString>(&subrole);
    if (!text || *text != AX::standardWindow)
        return false;
    if (readsTrue(ax.attribute(*info.element, AX::fullScreen)))
        return false;
    for (const QString& attribute : { AX::position, AX::size, AX::minimized })
        if (ax.settable(*info.element, attribute) != std::optional<bool>(true))
            return false;
    return true;
}

void setFrame(Accessibility& ax, const AXElement& element, const QRectF& frame)
{
    // Size first, so the move is not refused at an edge; then the size again,
    // which the move may have let grow to its full value.
    ax.setAttribute(element, AX::size, frame.size());
    ax.setAttribute(element, AX::position, frame.topLeft());
    ax.setAttribute(element, AX::size, frame.size());
}
} // namespace

TilingWindow::TilingWindow(
    qint64 id, RunningApp app, WindowInfo info, QRectF original, AXElement element, bool takesFocus)
    : id(id)
    , app(std::move(app))
    , info(std::move(info))
    , original(original)
    , element(element)
    , takesFocus(takesFocus)
{
}

bool TilingWindow::parked() const
{
    std::lock_guard lock(mutex_);
    return parked_;
}

std::optional<QRectF> TilingWindow::placed() const
{
    std::lock_guard lock(mutex_);
    return placed_;
}

void TilingWindow::clearPlaced()
{
    std::lock_guard lock(mutex_);
    placed_.reset();
}

bool TilingWindow::apply(const std::optional<QRectF>& frame, bool restoring, bool reveal)
{
    if (workspace().hasTerminated(app.pid))
        return false;
    bool wasParked = false;
    {
        std::lock_guard lock(mutex_);
        wasParked = parked_;
        if (!restoring) {
            if (wasParked && !frame)
                return false;
            // A window to reveal may have been minimised where it stood.
            if (!wasParked && frame && placed_ == frame && !reveal)
                return false;
        }
    }
    Accessibility& ax = accessibility();
    if (readsTrue(ax.attribute(element, AX::fullScreen)))
        return false;
    const bool minimized = readsTrue(ax.attribute(element, AX::minimized));
    // A window the user minimised stays where the user put it, unless it is to
    // be focused.
    const bool comesBack = minimized && (wasParked || (reveal && frame && !restoring));
    if (!restoring && minimized && !comesBack)
        return false;
    if (!frame) {
        bool nowParked = wasParked;
        if (!minimized)
            nowParked = ax.setAttribute(element, AX::minimized, true);
        std::lock_guard lock(mutex_);
        parked_ = nowParked;
        placed_.reset();
        return false;
    }
    if (!restoring && !comesBack && placed() == frame)
        return false;
    bool tookFocus = false;
    if (comesBack) {
        // Where it belongs before it shows, not at its old place over the layout.
        setFrame(ax, element, *frame);
        if (!ax.setAttribute(element, AX::minimized, false))
            return false;
        tookFocus = ax.shownWithFocus(element);
    }
    {
        std::lock_guard lock(mutex_);
        parked_ = false;
    }
    setFrame(ax, element, *frame);
    std::lock_guard lock(mutex_);
    placed_ = frame;
    return tookFocus;
}

QList<std::shared_ptr<TilingWindow>> TilingWindow::collect(const QList<RunningApp>& apps,
    const QSet<QString>& excluding, const QSet<qint64>& known, std::optional<qint32> testPeer)
{
    QList<std::shared_ptr<TilingWindow>> result;
    Workspace& ws = workspace();
    Accessibility& ax = accessibility();
    const qint32 own = ws.ownPid();
    for (const RunningApp& app : apps) {
        if (!app.regular && !(testPeer && *testPeer == app.pid))
            continue;
        if (app.hidden || app.pid == own || ws.hasTerminated(app.pid))
            continue;
        if (excluding.contains(app.bundleId))
            continue;
        for (WindowInfo info : WindowInfo::load(app.pid)) {
            if (!qualifies(ax, info, known))
                continue;
            info.owner = app.pid;
            const AXElement element = *info.element;
            ax.setTimeout(element, messagingTimeout);
            const QRectF original = info.rect;
            // Only a window that says so takes no focus; an unknown answer counts as yes.
            const bool takesFocus = ax.settable(element, AX::main) != std::optional<bool>(false);
            result.append(
                std::make_shared<TilingWindow>(qint64(*info.id), app, std::move(info), original, element, takesFocus));
        }
    }
    return result;
}

void TilingDisplay::setDockStrip(DockStrip strip)
{
    dockStrip() = std::move(strip);
}

QList<TilingDisplay> TilingDisplay::list()
{
    QList<TilingDisplay> result;
    const DockStrip& strip = dockStrip();
    for (const ScreenInfo& screen : screens().screens()) {
        QRectF visible = screen.visibleFrame;
        // The own dock takes its height off the bottom of the usable area, unless it
        // covers a third of it or more (then it is no strip at the bottom) or does
        // not reach into it at all.
        if (strip) {
            if (const std::optional<QRectF> frame = strip(screen)) {
                const double reach = visible.bottom() - frame->top();
                if (reach > 0 && reach < visible.height() / 3)
                    visible.setHeight(visible.height() - reach);
            }
        }
        result.append(TilingDisplay { screen.frame, visible, screen.name });
    }
    return result;
}
