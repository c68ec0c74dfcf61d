#pragma once

#include "base/Clock.h"

#include <QObject>
#include <QString>

#include <optional>

// One reading of the kernel's counters.
struct SystemSample {
    double total = 0; // processor ticks of every kind, summed over all processors
    double idle = 0; // of those, idle and waiting for input or output
    double usedBytes = 0; // memory in use: all of it less what is available
};

// Reads /proc/stat and /proc/meminfo under `root`; none when either cannot be read
// or lacks its figures.
std::optional<SystemSample> readSystemSample(const QString& root = QStringLiteral("/proc"));

// The system card's figures: processor load in percent and used memory in
// gigabytes of 2^30 bytes, from a sample every second while started. Main thread.
class SystemFigures : public QObject {
    Q_OBJECT

public:
    explicit SystemFigures(QString root = QStringLiteral("/proc"), QObject* parent = nullptr);

    // Samples at once and then every second until stop(); the figures start empty.
    void start();
    void stop();
    // Takes one sample; a failed one (none) changes nothing.
    void take(const std::optional<SystemSample>& sample);

    // None until two samples were taken.
    std::optional<double> cpu() const { return cpu_; }
    // None until the first sample.
    std::optional<double> memory() const { return memory_; }
    // "CPU 37 %", "CPU …" while unknown.
    QString loadText() const;
    // "RAM 4.3 GB", "RAM …" while unknown.
    QString memoryText() const;

Q_SIGNALS:
    void changed();

private:
    QString root_;
    TimerHandle timer_;
    std::optional<double> cpu_;
    std::optional<double> memory_;
    std::optional<SystemSample> previous_;
};
