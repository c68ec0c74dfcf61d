#pragma once

#include <QObject>
#include <QPointF>

#include <atomic>
#include <memory>

class PointerTap;
class ShelfController;

// What the running dock watches of the pointer and the keyboard: the pointer's
// moves and presses anywhere on the screen (the platform's pointer monitor), and
// this program's own presses and keys (an application-wide event filter).
//
// - A press outside the program's windows, or in one of its windows that is no
//   dock surface, collapses the temporary widget; Escape collapses it while the
//   launcher panel is hidden, and then goes no further. While no temporary widget
//   is set, or a stack is open, every press and key passes untouched.
// - The pointer leaving a hovered view without its window noticing (the strip
//   hid, a grab took the pointer) ends the hover; the pointer reaching the bottom
//   edge under a hidden auto-hiding strip shows it.
//
// Owned by the controller; runs from start() to stop(), main thread.
class DockPointerWatch : public QObject {
    Q_OBJECT
public:
    explicit DockPointerWatch(ShelfController& controller);
    ~DockPointerWatch() override;

    void start();
    void stop();
    bool running() const { return running_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // On the main thread, after the monitor saw the pointer move; `at` is where it is now.
    void moved(const QPointF& at);
    // On the main thread, after the monitor saw a press anywhere.
    void pressed(const QPointF& at);
    void collapse();

    ShelfController& controller_;
    std::unique_ptr<PointerTap> monitor_;
    // The moves waiting for the main thread coalesce into the newest one.
    std::shared_ptr<std::atomic<bool>> movePending_;
    bool running_ = false;
};
