#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "windows/WindowInfo.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct ScreenInfo;

// One window the tiling manager took over. Shared between the session's map and
// the work items of its worker queue: the worker moves the window and keeps
// `parked` and `placed`, the main thread reads them.
class TilingWindow {
public:
    TilingWindow(
        qint64 id, RunningApp app, WindowInfo info, QRectF original, AXElement element, bool takesFocus = true);

    const qint64 id; // the window server's number
    const RunningApp app;
    const WindowInfo info; // as listed when it was taken over
    const QRectF original; // its frame then; stopping gives it back
    const AXElement element;
    // It can take the keyboard focus; clocks and eyes cannot. The layout's focus
    // may rest on one all the same.
    const bool takesFocus;

    // The manager minimised it because it has no place in the visible layout.
    bool parked() const;
    // The last frame the manager set; none before the first, while parked, or
    // when the next placement must set it whatever it seems to be.
    std::optional<QRectF> placed() const;
    void clearPlaced();

    // Worker queue. Moves and resizes the window to `frame`, or parks it (none).
    // Without `restoring`, a window already there, one already parked, and one the
    // user minimised are left alone, unless `reveal` asks for the last to be
    // shown (it is about to be focused); a window in full screen always is. A
    // window that comes back from being minimised gets its frame before it
    // shows. True when showing it again also gave it the focus.
    bool apply(const std::optional<QRectF>& frame, bool restoring, bool reveal = false);

    // The windows of `apps` that may be tiled, in the order of `apps` and, per
    // application, of its windows: regular, shown applications other than this
    // program whose bundle identifier is not excluded (`testPeer` lets one more
    // process in), standard windows of at least 200 x 120 points that are not
    // minimised, not in full screen and can be moved, resized and minimised.
    // Windows in `known` are managed already. Any thread; it asks the applications.
    static QList<std::shared_ptr<TilingWindow>> collect(const QList<RunningApp>& apps, const QSet<QString>& excluding,
        const QSet<qint64>& known, std::optional<qint32> testPeer);

    static constexpr double minimumWidth = 200;
    static constexpr double minimumHeight = 120;

private:
    mutable std::mutex mutex_;
    bool parked_ = false;
    std::optional<QRectF> placed_;
};

// A display as the window managers see it, in global top-left coordinates.
struct TilingDisplay {
    QRectF bounds; // the whole display
    QRectF area; // what windows may use: without panels, docks and the own dock strip
    QString name;

    bool operator==(const TilingDisplay&) const = default;

    // Every screen, in the system's order.
    static QList<TilingDisplay> list();

    // Where the own dock shows a strip on a screen that the usable area leaves
    // room for (its frame, top-left coordinates); none where the dock shows none
    // there or hides by itself. The dock provides it.
    using DockStrip = std::function<std::optional<QRectF>(const ScreenInfo& screen)>;
    static void setDockStrip(DockStrip strip);
};
