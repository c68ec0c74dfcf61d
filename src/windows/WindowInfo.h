#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class SerialQueue;

// One window of another application, from the window server, from Accessibility,
// or both merged. `rect` is in global coordinates, origin at the top left of the
// main display, y growing downwards.
struct WindowInfo {
    std::optional<qint32> owner; // left empty by list() and load(); callers that know the process set it
    std::optional<quint32> id; // the window server's number; never set for a minimised window from load()
    QString title;
    std::optional<AXElement> element;
    bool minimized = false;
    QRectF rect;

    bool operator==(const WindowInfo&) const = default;

    // The smallest window that counts as a real window (smaller ones are palettes,
    // tooltips and helper windows).
    static constexpr double minimumWidth = 80;
    static constexpr double minimumHeight = 48;

    // The ordinary on-screen windows, optionally of one process, front to back,
    // each with its owner's process id. Any thread.
    static QList<std::pair<qint32, WindowInfo>> list(std::optional<qint32> pid = std::nullopt);
    // The number of such windows per process; processes without one have no entry.
    static QMap<qint32, int> counts();
    // An element's position and size; the zero rectangle when either cannot be read.
    static QRectF frame(const AXElement& element);
    // The windows of one process: the window server's list merged with the
    // process's Accessibility windows. May block; run it on access() or other
    // background work.
    static QList<WindowInfo> load(qint32 pid);

    // Main thread. Brings this window to the front and focuses it (activating the
    // application), or presses its close button. The completion runs exactly once,
    // on the main thread.
    void select(const RunningApp& app, bool close, std::function<void()> completion) const;
    // Minimises the focused window of the process; the completion runs on the main
    // thread afterwards.
    static void minimizeFocused(qint32 pid, std::function<void()> completion);

    // The serial queue of every blocking Accessibility call of window access.
    static SerialQueue& access();
    // The current focus-request token (main thread only). Renewing it keeps a
    // pending second raise of an earlier request from pulling its window back.
    static QUuid focusRequest();
    static void renewFocusRequest();
};
