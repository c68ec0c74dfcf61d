#pragma once

#include "dock/DockMeter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

#include <QLineEdit>
#include <QWidget>

// The Revozo search bar pinned into the system Dock. Not built yet: the bar is
// never pinned, so start() and stop() change nothing and the panel model's
// `pinned` stays false.
class PinController : public QObject {
    Q_OBJECT
public:
    bool active = false;
    // The bar is settling after a pin or unpin; mode switches wait.
    bool transition = false;
    QPointer<QWidget> bar;
    QPointer<QLineEdit> field;
    std::optional<DockGeometry> geometry;

    void toggle();
    // Pins the bar (with `wait`, once the system Dock has restarted).
    virtual void start(bool wait);
    // Unpins the bar.
    virtual void stop();
    virtual void open();
    virtual void resume();
    virtual void cleanup();

Q_SIGNALS:
    void changed();
};
