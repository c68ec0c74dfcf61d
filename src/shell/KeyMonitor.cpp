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
    auto* key = static_cast<QKeyEvent*>(event);
    // A key press travels from the widget it was sent to up through its parents;
    // only its first delivery counts.
    if (event == lastEvent_ && lastWidget_ && widget->isAncestorOf(lastWidget_) && key->timestamp() == lastStamp_
        && key->key() == lastKey_)
        return false;
    lastEvent_ = event;
    lastWidget_ = widget;
    lastStamp_ = key->timestamp();
    lastKey_ = key->key();
    return owner_->keyDown(key, widget->window());
}

bool modelKey(Model& model, const QKeyEvent& event) { return model.key(PanelKey::from(event)); }
