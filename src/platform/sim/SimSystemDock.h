#pragma once

#include "platform/SystemDock.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>

// The system dock of tests and the self-check: a preferences map, synchronisation
// failures on request, a dock process whose restarts are counted, and a stack of
// windows (front to back) that the hit test walks.
//
// Writes go into the map at once; synchronize() only answers. Each write and
// removal is logged as "set KEY", "remove KEY".
class SimSystemDock : public SystemDock {
public:
    bool present() const override { return true; }
    QVariant value(const QString& key) override;
    void setValue(const QString& key, const QVariant& value) override;
    bool synchronize() override;
    std::optional<qint32> process() override { return pid_; }
    void terminate(qint32 pid) override;
    int windowLevel() const override { return 20; }
    quint32 windowAt(const QPointF& point) override;

    // --- scripting ---
    // Sets the map without a log line.
    void setPreferences(const QVariantMap& values) { values_ = values; }
    const QVariantMap& preferences() const { return values_; }
    // The next `count` synchronisations fail (-1: all of them, 0: none).
    void failSynchronize(int count = -1) { failing_ = count; }
    int synchronizations() const { return synchronizations_; }
    // The dock's process; none: the dock does not run.
    void setProcess(std::optional<qint32> pid) { pid_ = pid; }
    // How often the dock's process was sent the terminate signal.
    int restarts() const { return restarts_; }
    // A window behind the ones added so far, with its frame in the hit test's
    // coordinates (bottom-left origin).
    void addWindow(quint32 number, const QRectF& frame);
    void clearWindows() { windows_.clear(); }
    // How many hit tests were asked.
    int hitTests() const { return hitTests_; }

    QStringList log() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    struct Window {
        quint32 number;
        QRectF frame;
    };
    QVariantMap values_;
    int failing_ = 0;
    int synchronizations_ = 0;
    std::optional<qint32> pid_ = 4242;
    int restarts_ = 0;
    QList<Window> windows_;
    int hitTests_ = 0;
    QStringList log_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimSystemDock& simSystemDock();
