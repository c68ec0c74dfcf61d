/*
 * Turns the kernel's text counters into a load percentage and a memory figure. readSystemSample()
 * parses one reading, and the class keeps the previous one, because tick counters give a load only
 * as a difference. start() clears the state, samples once and sets the timer; both paths go
 * through take().
 */
#include "dock/SystemFigures.h"

#include <QFile>

#include <cmath>

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The files of /proc have no size; read them to their end.
    return file.readAll();
}
} // namespace

std::optional<SystemSample> readSystemSample(const QString& root)
{
    SystemSample sample;
    bool ticks = false;
    for (const QByteArray& line : readAll(root + QStringLiteral("/stat")).split('\n')) {
        // The space matters: it picks the line summed over all processors and passes over "cpu0",
        // "cpu1" and so on.
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // user nice system idle iowait irq softirq steal (guest time is inside user)
        if (fields.size() < 5)
            return std::nullopt;
        // Ends at field 8, steal, since adding the guest fields after it would count that time
        // twice.
        for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) {
            bool ok = false;
            const double value = fields[i].toDouble(&ok);
            if (!ok)
                return std::nullopt;
            sample.total += value;
            if (i == 4 || i == 5)
                sample.idle += value;
        }
        ticks = true;
        break;
    }
    if (!ticks)
        return std::nullopt;

    std::optional<double> total, available;
    for (const QByteArray& line : readAll(root + QStringLiteral("/meminfo")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const double kib = fields[1].toDouble(&ok);
        if (!ok)
            continue;
        if (fields[0] == "MemTotal:")
            total = kib * 1024;
        else if (fields[0] == "MemAvailable:")
            available = kib * 1024;
    }
    if (!total || !available)
        return std::nullopt;
    sample.usedBytes = std::max(0.0, *total - *available);
    return sample;
}

SystemFigures::SystemFigures(QString root, QObject* parent)
    : QObject(parent)
    , root_(std::move(root))
{
}

void SystemFigures::start()
{
    stop();
    cpu_.reset();
    memory_.reset();
    // Without this the first load after a pause would be an average over the whole pause.
    previous_.reset();
    take(readSystemSample(root_));
    timer_ = appClock().every(1.0, this, [this] { take(readSystemSample(root_)); });
}

void SystemFigures::stop()
{
    timer_.cancel();
}

void SystemFigures::take(const std::optional<SystemSample>& sample)
{
    if (!sample)
        return;
    memory_ = sample->usedBytes / double(1 << 30);
    if (previous_ && sample->total - previous_->total > 0) {
        // If the total rose by 400 ticks and idle by 300, the load is (1 - 300 / 400) * 100 = 25.
        // The clamp covers an idle counter that steps back.
        const double load = (1 - (sample->idle - previous_->idle) / (sample->total - previous_->total)) * 100;
        cpu_ = std::clamp(load, 0.0, 100.0);
    }
    // Stored even when the total did not rise and the load was left as it was.
    previous_ = sample;
    Q_EMIT changed();
}

QString SystemFigures::loadText() const
{
    if (!cpu_)
        return QStringLiteral("CPU …");
    return QStringLiteral("CPU %1 %").arg(qint64(std::round(*cpu_)));
}

QString SystemFigures::memoryText() const
{
    if (!memory_)
        return QStringLiteral("RAM …");
    return QString::asprintf("RAM %.1f GB", *memory_);
}
