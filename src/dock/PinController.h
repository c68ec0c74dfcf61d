#pragma once

#include "dock/DockMeter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

#include <QLineEdit>
#include <QWidget>

// The Revozo search bar pinned into the system Dock.
class PinController : public QObject {
    Q_OBJECT
public:
    bool active = false;
    QPointer<QWidget> bar;
    QPointer<QLineEdit> field;
    std::optional<DockGeometry> geometry;

    void toggle();
    virtual void open();
    virtual void resume();
    virtual void cleanup();

Q_SIGNALS:
    void changed();
};
