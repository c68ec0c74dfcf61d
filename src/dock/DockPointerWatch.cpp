/*
 * Ends hovers, shows hidden strips and collapses the temporary widget as pointer and key input
 * comes in. Input arrives by two routes: the monitor reports from its own thread and its callbacks
 * only queue work for the main thread, while the event filter sees this program's events directly.
 * A press on one of the program's windows may come by both, so pressed leaves those to the filter.
 * Queued calls can still arrive after stop, which is why their handlers test running_ again.
 */
#include "dock/DockPointerWatch.h"

#include "dock/DockHover.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "platform/PointerTaps.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Maps through the widget because a view inside a strip has a geometry relative to its parent; for
// top-level windows geometry() is already in screen coordinates.
QRectF screenRect(const QWidget* view)
{
    return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size()));
}

// One of the program's own windows shows at the point.
bool ownWindowAt(const QPointF& at)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Windows that let the mouse through, such as the pointer arrows, do not count: a press there
    // lands on whatever lies beneath.
    return std::any_of(windows.cbegin(), windows.cend(), [&at](const QWidget* window) {
        return window->isVisible() && !window->testAttribute(Qt::WA_TransparentForMouseEvents)
            && QRectF(window->frameGeometry()).contains(at);
    });
}

// The widget of a top-level window the event went to.
QWidget* widgetOf(QObject* receiver)
{
    auto* window = qobject_cast<QWindow*>(receiver);
    if (!window)
        return nullptr;
    // The filter gets the QWindow, not the widget, so the owner is found by its window handle. If
    // none matches, the null result counts as no dock surface.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows)
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

} // namespace

DockPointerWatch::DockPointerWatch(ShelfController& controller)
    : controller_(controller)
{
}

DockPointerWatch::~DockPointerWatch()
{
    stop();
}

void DockPointerWatch::start()
{
    if (running_)
        return;
    running_ = true;
    qApp->installEventFilter(this);
    // Each start makes its own flag, shared with the callbacks, so a move left over from an
    // earlier run cannot clear the flag of the current one.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    movePending_ = pending;
    QPointer<DockPointerWatch> self(this);
    // On the monitor's thread: only hands the event to the main thread.
    monitor_ = pointerTaps().monitor([self, pending](const PointerEvent& event) {
        if (event.type == PointerEvent::Type::moved) {
            // While a move is waiting, further ones are dropped: ten quick moves before the main
            // thread gets to run cause one call to moved.
            if (pending->exchange(true))
                return;
            QMetaObject::invokeMethod(
                qApp,
                [self, pending] {
                    // Cleared before the handling, so that a move arriving during it queues
                    // another call; cleared afterwards, the pointer's last position could be
                    // missed.
                    pending->store(false);
                    // Where the pointer is by now, not where it was when the
                    // monitor saw it: later moves joined this one.
                    if (self)
                        self->moved(QPointF(QCursor::pos()));
                },
                Qt::QueuedConnection);
            return;
        }
        if (event.type == PointerEvent::Type::leftDown || event.type == PointerEvent::Type::otherDown) {
            const QPointF at = event.location;
            QMetaObject::invokeMethod(
                qApp,
                [self, at] {
                    if (self)
                        self->pressed(at);
                },
                Qt::QueuedConnection);
        }
    });
}

void DockPointerWatch::stop()
{
    if (!running_)
        return;
    running_ = false;
    monitor_.reset();
    movePending_.reset();
    qApp->removeEventFilter(this);
}

void DockPointerWatch::collapse()
{
    // With nothing set this does nothing, so two queued presses cause a single transition.
    if (!controller_.temporaryWidget)
        return;
    controller_.temporaryWidget.reset();
    controller_.transitionWidgets();
}

bool DockPointerWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Each event is seen once, where it reaches its window; a swallowed one never
    // reaches the window's views.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    // Qt passes input to the window first and then to its widgets; taking only QWindow receivers
    // keeps one press from being handled again at every widget.
    if (!running_ || !controller_.temporaryWidget || controller_.stack || !qobject_cast<QWindow*>(watched))
        return false;
    if (type == QEvent::KeyPress) {
        // With the launcher panel showing, Escape is left to it.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || appShell().panelVisible())
            return false;
        collapse();
        return true;
    }
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (qobject_cast<DockSurface*>(widgetOf(watched)))
        return false;
    QPointer<DockPointerWatch> self(this);
    // Queued so that the press is delivered before the widgets change, and returning false below
    // lets it through.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->collapse();
        },
        Qt::QueuedConnection);
    return false;
}

void DockPointerWatch::pressed(const QPointF& at)
{
    // Presses on the program's own windows are the event filter's.
    if (!running_ || ownWindowAt(at))
        return;
    collapse();
}

void DockPointerWatch::moved(const QPointF& at)
{
    // A move queued before stop may run after it.
    if (!running_)
        return;
    for (ShelfStrip* strip : std::as_const(controller_.strips)) {
        if (!strip || !strip->controller)
            continue;
        // A hover whose leave went unnoticed ends.
        if (strip->lens) {
            if (QWidget* face = strip->lens->face(); face && !screenRect(face).contains(at)) {
                // A pointer off the face but still on the visible strip is left alone as long as
                // the face shows; the hover ends here only when the pointer has left the strip or
                // the face is hidden.
                const bool onPanel
                    = strip->panel && strip->panel->isVisible() && QRectF(strip->panel->geometry()).contains(at);
                if (!onPanel || !face->isVisible()) {
                    strip->lens->clear();
                    // The lens is cleared in either case, but the pending wait and the exit
                    // concern only a strip that still has a hovered slot.
                    if (strip->hovered) {
                        strip->hovered.reset();
                        strip->waiting.cancel();
                        strip->exitSoon();
                    }
                }
            }
        }
        // The bottom edge under a hidden auto-hiding strip shows it.
        DockSurface* edge = strip->edgePanel();
        // The edge has to be visible itself, so a strip whose edge is missing or hidden stays
        // hidden even with the pointer at the bottom.
        if (DockPrefs::shelfHide.value() && strip->panel && !strip->panel->isVisible() && edge && edge->isVisible()
            && QRectF(edge->geometry()).contains(at)) {
            strip->panel->show();
            strip->panel->raise();
            strip->exitSoon();
        }
    }
}
