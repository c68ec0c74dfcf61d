#include "shell/KeyMonitor.h"

#include "panel/Model.h"
#include "panel/PanelKey.h"
#include "shell/App.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

KeyMonitor::KeyMonitor(App* owner) : owner_(owner) {}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !app || app != owner_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // A key press travels from the focused widget up through its parents; only its
    // first delivery counts.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    return owner_->keyDown(static_cast<QKeyEvent*>(event), widget->window());
}

bool modelKey(Model& model, const QKeyEvent& event) { return model.key(PanelKey::from(event)); }
