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
} // namespace

TilingWindow::TilingWindow(qint64 id, RunningApp app, WindowInfo info, QRectF original, AXElement element)
    : id(id)
    , app(std::move(app))
    , info(std::move(info))
    , original(original)
    , element(element)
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

void TilingWindow::apply(const std::optional<QRectF>& frame, bool restoring)
{
    if (workspace().hasTerminated(app.pid))
        return;
    bool wasParked = false;
    {
        std::lock_guard lock(mutex_);
        wasParked = parked_;
        if (!restoring) {
            if (wasParked && !frame)
                return;
            if (!wasParked && frame && placed_ == frame)
                return;
        }
    }
    Accessibility& ax = accessibility();
    if (readsTrue(ax.attribute(element, AX::fullScreen)))
        return;
    const bool minimized = readsTrue(ax.attribute(element, AX::minimized));
    // A window the user minimised stays where the user put it.
    if (!restoring && minimized && !wasParked)
        return;
    if (!frame) {
        bool nowParked = wasParked;
        if (!minimized)
            nowParked = ax.setAttribute(element, AX::minimized, true);
        std::lock_guard lock(mutex_);
        parked_ = nowParked;
        placed_.reset();
        return;
    }
    if (minimized && wasParked && !ax.setAttribute(element, AX::minimized, false))
        return;
    {
        std::lock_guard lock(mutex_);
        parked_ = false;
    }
    // Size first, so the move is not refused at an edge; then the size again,
    // which the move may have let grow to its full value.
    const QSizeF size = frame->size();
    const QPointF position = frame->topLeft();
    ax.setAttribute(element, AX::size, size);
    ax.setAttribute(element, AX::position, position);
    ax.setAttribute(element, AX::size, size);
    std::lock_guard lock(mutex_);
    placed_ = frame;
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
            result.append(std::make_shared<TilingWindow>(qint64(*info.id), app, std::move(info), original, element));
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
