#include "windows/WindowInfo.h"

#include "base/Clock.h"
#include "base/Queues.h"
#include "platform/WindowServer.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {
// Messaging time-outs: loading may wait longest per call, raising must be quick,
// minimising sits between.
constexpr double loadTimeout = 0.3;
constexpr double raiseTimeout = 0.25;
constexpr double minimizeTimeout = 0.35;
// The second raise waits for the window manager to finish the first: longer when
// the window first has to come back from the dock.
constexpr double secondRaiseDelay = 0.14;
constexpr double secondRaiseDelayMinimized = 0.38;
// Frames from the two sources differ by rounding and shadows.
constexpr double frameTolerance = 3;

// A whole number of any numeric type (a double only when it has no fraction).
std::optional<qint64> integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint32> int32(const QVariant& value)
{
    auto v = integer(value);
    if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*v);
}

std::optional<quint32> uint32(const QVariant& value)
{
    auto v = integer(value);
    if (!v || *v < 0 || *v > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*v);
}

bool near(const QRectF& a, const QRectF& b)
{
    return std::fabs(a.x() - b.x()) < frameTolerance && std::fabs(a.y() - b.y()) < frameTolerance
        && std::fabs(a.width() - b.width()) < frameTolerance && std::fabs(a.height() - b.height()) < frameTolerance;
}

bool readsTrue(const AXValue& value)
{
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

QUuid& token()
{
    static QUuid current = QUuid::createUuid();
    return current;
}
} // namespace

SerialQueue& WindowInfo::access()
{
    static SerialQueue queue(QStringLiteral("local.delvane.windows"));
    return queue;
}

QUuid WindowInfo::focusRequest()
{
    return token();
}
void WindowInfo::renewFocusRequest()
{
    token() = QUuid::createUuid();
}

QList<std::pair<qint32, WindowInfo>> WindowInfo::list(std::optional<qint32> pid)
{
    QList<std::pair<qint32, WindowInfo>> result;
    const auto windows = windowServer().windowList(WindowServer::OnScreenOnly | WindowServer::ExcludeDesktopElements);
    if (!windows)
        return result;
    for (const QVariantMap& window : *windows) {
        const auto owner = int32(window.value(WindowKey::ownerPid));
        if (!owner || (pid && *owner != *pid))
            continue;
        const auto layer = integer(window.value(WindowKey::layer));
        if (!layer || *layer != 0)
            continue;
        const auto number = uint32(window.value(WindowKey::number));
        if (!number)
            continue;
        const auto rect = rectFromBounds(window.value(WindowKey::bounds));
        if (!rect || rect->width() < minimumWidth || rect->height() < minimumHeight)
            continue;
        const QVariant name = window.value(WindowKey::name);
        const QString title = name.typeId() == QMetaType::QString ? name.toString() : QString();
        result.append({ *owner, WindowInfo { std::nullopt, *number, title, std::nullopt, false, *rect } });
    }
    return result;
}

QMap<qint32, int> WindowInfo::counts()
{
    QMap<qint32, int> result;
    for (const auto& [pid, window] : list())
        ++result[pid];
    return result;
}

QRectF WindowInfo::frame(const AXElement& element)
{
    Accessibility& ax = accessibility();
    const AXValue position = ax.attribute(element, AX::position);
    const AXValue size = ax.attribute(element, AX::size);
    const auto* point = std::get_if<QPointF>(&position);
    const auto* extent = std::get_if<QSizeF>(&size);
    if (!point || !extent)
        return QRectF();
    return QRectF(*point, *extent);
}

QList<WindowInfo> WindowInfo::load(qint32 pid)
{
    QList<WindowInfo> base;
    for (auto& entry : list(pid))
        base.append(std::move(entry.second));

    Accessibility& ax = accessibility();
    if (!ax.trusted())
        return base;
    const AXElement app = ax.application(pid);
    ax.setTimeout(app, loadTimeout);
    const AXValue windowsValue = ax.attribute(app, AX::windows);
    const auto* elements = std::get_if<QList<AXElement>>(&windowsValue);
    if (!elements || elements->isEmpty())
        return base;

    const bool ownProcess = pid == workspace().ownPid();
    QSet<quint32> claimed;
    QList<WindowInfo> converted;
    for (const AXElement& element : *elements) {
        const AXValue role = ax.attribute(element, AX::role);
        const auto* roleText = std::get_if<QString>(&role);
        if (!roleText || *roleText != AX::windowRole)
            continue;
        const AXValue titleValue = ax.attribute(element, AX::title);
        const QString title = std::holds_alternative<QString>(titleValue) ? std::get<QString>(titleValue) : QString();
        const AXValue minimizedValue = ax.attribute(element, AX::minimized);
        const bool minimized = std::holds_alternative<bool>(minimizedValue) && std::get<bool>(minimizedValue);
        const QRectF rect = frame(element);
        // A minimised window keeps its place whatever its size: the dock lists it.
        if (!minimized && (rect.width() < minimumWidth || rect.height() < minimumHeight))
            continue;

        QList<const WindowInfo*> candidates;
        for (const WindowInfo& window : base)
            if (near(window.rect, rect))
                candidates.append(&window);
        // This program's own helper windows that the window server does not show
        // are not windows the user knows.
        if (ownProcess && !minimized && candidates.isEmpty())
            continue;
        QList<const WindowInfo*> titleMatches;
        if (!title.isEmpty())
            for (const WindowInfo* window : candidates)
                if (window->title == title)
                    titleMatches.append(window);
        const QList<const WindowInfo*>& chosen = titleMatches.size() == 1 ? titleMatches : candidates;

        std::optional<quint32> number;
        if (!minimized && chosen.size() == 1 && chosen.front()->id && !claimed.contains(*chosen.front()->id)) {
            number = chosen.front()->id;
            claimed.insert(*number);
        }
        converted.append(WindowInfo { std::nullopt, number, title, element, minimized, rect });
    }

    // A window the frames could not place still matches by a title that is unique
    // on both sides.
    for (WindowInfo& window : converted) {
        if (window.minimized || window.id || window.title.isEmpty())
            continue;
        const WindowInfo* only = nullptr;
        int inBase = 0;
        for (const WindowInfo& candidate : base) {
            if (candidate.title == window.title) {
                ++inBase;
                only = &candidate;
            }
        }
        int inConverted = 0;
        for (const WindowInfo& other : converted)
            inConverted += other.title == window.title;
        if (inBase == 1 && inConverted == 1 && only->id && !claimed.contains(*only->id)) {
            window.id = only->id;
            claimed.insert(*only->id);
        }
    }

    QList<WindowInfo> result = converted;
    for (const WindowInfo& window : base) {
        if (window.id && claimed.contains(*window.id))
            continue;
        bool duplicate = false;
        for (const WindowInfo& other : converted) {
            if (!other.id && !other.minimized && other.rect == window.rect && !window.title.isEmpty()
                && other.title == window.title) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate)
            result.append(window);
    }
    return result;
}

void WindowInfo::select(const RunningApp& app, bool close, std::function<void()> completion) const
{
    const qint32 pid = app.pid;
    Workspace& ws = workspace();
    const std::optional<RunningApp> current = ws.application(pid);
    if (!current || (owner && *owner != pid)) {
        completion();
        return;
    }
    if (!close) {
        renewFocusRequest();
        if (current->hidden)
            ws.unhide(pid);
        if (ws.selfActive())
            ws.yieldActivation(pid);
        ws.activate(pid, Workspace::NoOptions);
    }
    const QUuid request = focusRequest();
    if (!accessibility().trusted()) {
        completion();
        return;
    }

    const WindowInfo window = *this;
    if (close) {
        access().async([window, completion = std::move(completion)] {
            if (window.element) {
                Accessibility& ax = accessibility();
                const AXValue button = ax.attribute(*window.element, AX::closeButton);
                if (const auto* element = std::get_if<AXElement>(&button))
                    ax.perform(*element, AX::press);
            }
            onMain(completion);
        });
        return;
    }

    access().async([window, pid, request, completion = std::move(completion)] {
        Accessibility& ax = accessibility();
        std::optional<AXElement> element = window.element;
        if (!element && window.id) {
            for (const WindowInfo& loaded : load(pid)) {
                if (loaded.id == window.id) {
                    element = loaded.element;
                    break;
                }
            }
        }
        if (!element) {
            onMain(completion);
            return;
        }
        const AXElement app = ax.application(pid);
        ax.setTimeout(app, raiseTimeout);
        ax.setTimeout(*element, raiseTimeout);
        const bool wasMinimized = window.minimized || readsTrue(ax.attribute(*element, AX::minimized));
        if (wasMinimized)
            ax.setAttribute(*element, AX::minimized, false);
        ax.setAttribute(app, AX::frontmost, true);
        ax.setAttribute(*element, AX::main, true);
        ax.setAttribute(app, AX::focusedWindow, *element);
        ax.perform(*element, AX::raise);

        const AXElement target = *element;
        onMain([completion, wasMinimized, request, pid, app, target] {
            completion();
            // The activation can settle after the raise and put another window of
            // the application in front: raise once more, unless a newer request
            // has taken over.
            appClock().after(
                wasMinimized ? secondRaiseDelayMinimized : secondRaiseDelay, nullptr, [request, pid, app, target] {
                    if (request != focusRequest() || !workspace().isActive(pid))
                        return;
                    access().async([pid, app, target] {
                        Accessibility& ax = accessibility();
                        const AXValue focused = ax.attribute(app, AX::focusedWindow);
                        const auto* focusedElement = std::get_if<AXElement>(&focused);
                        if (focusedElement && *focusedElement == target
                            && !readsTrue(ax.attribute(target, AX::minimized)))
                            return;
                        if (!workspace().isActive(pid))
                            return;
                        ax.setAttribute(target, AX::main, true);
                        ax.setAttribute(app, AX::focusedWindow, target);
                        ax.perform(target, AX::raise);
                    });
                });
        });
    });
}

void WindowInfo::minimizeFocused(qint32 pid, std::function<void()> completion)
{
    access().async([pid, completion = std::move(completion)] {
        Accessibility& ax = accessibility();
        const AXElement app = ax.application(pid);
        ax.setTimeout(app, minimizeTimeout);
        const AXValue focused = ax.attribute(app, AX::focusedWindow);
        if (const auto* window = std::get_if<AXElement>(&focused))
            ax.setAttribute(*window, AX::minimized, true);
        onMain(completion);
    });
}
