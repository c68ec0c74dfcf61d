#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

#include <QLineEdit>
#include <QWidget>

// The measured Apple Dock: its screen (bottom-left origin) and height.
struct DockGeometry {
    QRectF screen;
    double height = 0;
    double width = 300;
    // The frame of the Revozo bar.
    QRectF frame() const;
};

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
