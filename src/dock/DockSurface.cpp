#include "dock/DockSurface.h"

#include "dock/DockHover.h"
#include "dock/DockSegmentDrag.h"
#include "dock/ShelfStrip.h"
#include "platform/FloatingWindows.h"

#include <QApplication>
#include <QMouseEvent>

DockSurface::DockSurface(int level, ShelfStrip* owner, Qt::WindowFlags extra)
    : QWidget(nullptr)
    , owner(owner)
    , level_(level)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MouseTracking);
    prepareDockWindow(this, extra);
    setWindowLevel(this, systemDockLevel + level);
    qApp->installEventFilter(this);
}

DockSurface::~DockSurface()
{
    qApp->removeEventFilter(this);
}

void DockSurface::takeKeyboard()
{
    if (!editing)
        return;
    show();
    raise();
    focusDockWindow(this);
}

bool DockSurface::routePress(const QPointF& inWindow, Qt::MouseButton button)
{
    if (!owner)
        return false;
    // Any press on the strip ends its hover before a view sees the press.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && owner->lens)
        owner->lens->clear();
    if (button != Qt::LeftButton)
        return false;
    // A press into the open search field's area goes to the field; the surface may
    // take the keyboard only for it.
    if (owner->field && owner->toView(owner->searchFrame).contains(inWindow)) {
        const bool onPin = owner->searchPin && owner->searchPin->isVisible()
            && owner->searchPin->geometry().contains(inWindow.toPoint());
        if (!onPin)
            editing = true;
    }
    return false;
}

bool DockSurface::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A segment drag holds the pointer from its press to its release.
    if (segmentDrag) {
        if (type == QEvent::MouseMove) {
            segmentDrag->update(mapFromGlobal(mouse->globalPosition()).x(), mouse->globalPosition());
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            const std::unique_ptr<DockSegmentDrag> drag = std::move(segmentDrag);
            drag->finish(mouse->globalPosition());
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress)
        return false;
    // Command-drag of this program's keys: Control.
    if (owner && mouse->button() == Qt::LeftButton && mouse->modifiers().testFlag(Qt::ControlModifier)
        && owner->sections.look == DockLook::segmented) {
        if (owner->lens)
            owner->lens->clear();
        if ((segmentDrag = DockSegmentDrag::begin(owner, mapFromGlobal(mouse->globalPosition()))))
            return true;
    }
    if (widget == this)
        return false;
    return routePress(mapFromGlobal(mouse->globalPosition()), mouse->button());
}

bool DockSurface::event(QEvent* event)
{
    // While the divider resizes the dock the surface holds the pointer: the views
    // under it are built anew at every new size.
    if (owner && owner->resizing()) {
        if (event->type() == QEvent::MouseMove) {
            owner->resizeTo(static_cast<QMouseEvent*>(event)->globalPosition().y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            releaseMouse();
            owner->endResize();
            return true;
        }
    }
    return QWidget::event(event);
}
