#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class TilingSession;

// One window the lock and park rows offer.
struct ParkingChoice {
    quint32 id = 0;
    QString label;
    bool asleep = false;
};

// The plane of window boxes with its camera.
struct CanvasPlane {
    QHash<quint32, QRectF> boxes;
    double scale = 1;
    QPointF offset;
};

// What moves one real window to follow its box on the plane.
struct WindowDriver {
    quint32 window = 0;
};

// Other applications' windows on an unbounded, zoomable plane. Main thread.
class CanvasDesktop : public QObject {
    Q_OBJECT
public:
    CanvasDesktop();
    void setTiling(TilingSession* tiling) { tiling_ = tiling; }

    bool running = false;
    QString message;
    QSet<quint32> locked;
    QSet<quint32> visible;
    QHash<quint32, QRectF> outlines;
    QHash<quint32, std::shared_ptr<WindowDriver>> drivers;
    std::optional<CanvasPlane> beforeArrangement;
    CanvasPlane plane;

    QList<ParkingChoice> lockChoices() const;
    QList<ParkingChoice> parkingChoices() const;

    // Does nothing while the "canvas" plug-in is off; refused while tiling runs.
    // Until the canvas is built it moves no window and says so in `message`.
    void start(QObject* testPeer, bool arranging);
    virtual void stop(bool wait);
    void arrange();
    void fit();
    void undoArrangement();
    void park(quint32 window);
    void wake(quint32 window);
    void refreshParking();
    void schedule();

    // Set by tests (and the sim) to stand for the windows on screen.
    QList<ParkingChoice> choices;
    QSet<quint32> parked;

Q_SIGNALS:
    void changed();

private:
    TilingSession* tiling_ = nullptr;
};

// The card overview of window thumbnails.
class CanvasController : public QObject {
    Q_OBJECT
public:
    CanvasController();
    // Until the overview is built this only says so, in `message`.
    void open(bool reset);

    QString message;

Q_SIGNALS:
    void changed();
};
