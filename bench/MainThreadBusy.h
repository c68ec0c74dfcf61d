#pragma once

// The main thread's time as the user meets it: the wall time it spends handling
// events (every event, timer, socket notice and queued call Qt delivers), whether
// it computes or waits on a reply meanwhile. The benchmark's own bookkeeping
// excludes itself.
#include <QApplication>
#include <QElapsedTimer>

namespace bench {

class BusyApplication : public QApplication {
public:
    BusyApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    static BusyApplication* instance() { return static_cast<BusyApplication*>(QCoreApplication::instance()); }
    qint64 busyNs() const { return busyNs_ + (depth_ > 0 ? since_.nsecsElapsed() : 0); }
    // Time spent inside an event that was the benchmark's, not the program's.
    void exclude(qint64 ns) { busyNs_ -= ns; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ == 0)
            since_.start();
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0)
            busyNs_ += since_.nsecsElapsed();
        return handled;
    }

private:
    int depth_ = 0;
    QElapsedTimer since_;
    qint64 busyNs_ = 0;
};

// The main thread's busy time from its making on (needs a BusyApplication). Time
// inside a call the benchmark makes itself, outside the event loop, is not seen.
class MainThreadBusy {
public:
    MainThreadBusy()
        : start_(BusyApplication::instance()->busyNs())
    {
    }
    double ms() const { return double(BusyApplication::instance()->busyNs() - start_) / 1e6; }

private:
    qint64 start_;
};

// The benchmark's own work inside an event: not counted.
class NotBusy {
public:
    NotBusy() { timer_.start(); }
    ~NotBusy()
    {
        if (auto* app = dynamic_cast<BusyApplication*>(QCoreApplication::instance()))
            app->exclude(timer_.nsecsElapsed());
    }

private:
    QElapsedTimer timer_;
};

} // namespace bench
