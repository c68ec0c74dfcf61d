#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class App;
class Model;
class QKeyEvent;

// The local key-down monitor: every key press meant for one of the program's own
// windows passes here before the window sees it. Keys of the launcher's panel, the
// dock's input field and the pinned bar go to the model's keyboard handling; what
// it takes is not delivered.
class KeyMonitor : public QObject {
    Q_OBJECT
public:
    explicit KeyMonitor(App* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    App* owner_;
    // The delivery seen last, to tell a new key press from the same one travelling
    // up to the parents of the widget that did not take it.
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastWidget_;
    quint64 lastStamp_ = 0;
    int lastKey_ = 0;
};

// Hands a key press to the model's keyboard handling; true when it took the key.
bool modelKey(Model& model, const QKeyEvent& event);
