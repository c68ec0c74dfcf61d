#pragma once

#include "base/Clock.h"
#include "dock/DockMeter.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <limits>
#include <memory>
#include <optional>

class Model;
class Panel;
class PointerTap;
class QLineEdit;

// The search bar pinned into the system Dock: it lies over the placeholder run
// the program keeps at the end of the Dock's list, shows while the Dock shows
// and hides while it hides, and lets go with a notice when the user changed the
// Dock under it. Pinned state survives a quit: the placeholder is removed at quit
// and put back at the next launch.
//
// Where the desktop has no such Dock (Linux), pinning fails with the Dock's own
// message and the bar is never shown. Main thread.
class PinController : public QObject {
    Q_OBJECT
public:
    // Seconds the restarted Dock is given to come up with the gap before the
    // first measurement.
    static constexpr double settleSeconds = 2.55;
    // Seconds after an unpin during which no pin or unpin is taken.
    static constexpr double coolDownSeconds = 1.8;
    // The Dock's list is examined at most this often.
    static constexpr double checkSeconds = 4;
    // Bursts of notifications and clicks lead to one update this much later.
    static constexpr double debounceSeconds = 0.42;

    // `model`: the application's panel model, whose `pinned`, `dockInput`,
    // `barWidth` and `notice` the bar writes. Without one nothing is pinned.
    explicit PinController(Model* model = nullptr);
    ~PinController() override;

    Model* model = nullptr;
    // The bar's text field, set by the bar's view; the launcher's focus goes there.
    QPointer<QLineEdit> field;
    DockMeter meter;
    // The bar's panel, made on the first start and kept afterwards.
    QPointer<Panel> bar;
    // The geometry the bar shows for; none while it is hidden.
    std::optional<DockGeometry> geometry;
    // The system Dock hides itself, as last read.
    bool autoHide = false;
    // When the Dock's list was last examined (the clock's seconds).
    double lastCheck = -std::numeric_limits<double>::infinity();
    // A pin or unpin is settling; updates and presses wait.
    bool transition = false;

    // The bar is pinned and shows: the launcher works from it.
    bool active() const;

    // At launch, when the own dock does not come back: re-pins what was pinned.
    virtual void resume();
    // At quit: a pinned bar takes its placeholder out of the Dock and is
    // remembered for the next launch.
    virtual void cleanup();
    // Pins the bar (the placeholder must already be in the Dock); with `wait`
    // once the restarted Dock has settled.
    virtual void start(bool wait);
    // Unpins the bar; the placeholder is the caller's.
    virtual void stop();
    // The pin buttons of the bar and of the launcher.
    void toggle();
    // Follows the Dock: checks it, measures it, shows, moves or hides the bar.
    void update();
    // Opens the launcher from the bar.
    virtual void open();

    // The follow timer's pace: fast while the Dock hides itself.
    double interval() const { return autoHide ? 0.22 : 8; }
    bool watching() const { return timer_.active(); }

Q_SIGNALS:
    void changed();

private:
    void watch();
    void unwatch();
    void schedule();
    void setInterval();
    void tick();
    void makeBar();
    static bool readAutoHide();

    std::unique_ptr<Panel> ownBar_;
    TimerHandle timer_;
    TimerHandle pending_;
    TimerHandle settle_;
    TimerHandle coolDown_;
    QList<QMetaObject::Connection> events_;
    std::unique_ptr<PointerTap> mouse_;
};
