#include "tools/internal/Processes.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace {
// A stat line is a few hundred bytes; nothing longer is read.
constexpr qint64 statLimit = 4096;

QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(statLimit);
}

std::optional<qint64> integer(const QByteArray& field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

std::optional<ProcessSample> parseProcessStat(
    qint32 pid, const QByteArray& stat, double uptime, double ticks, qint64 pageKB)
{
    // The command name may hold blanks and parentheses: the fields start after the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || ticks <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // From the state (field 3 of the line): utime is field 14, stime 15,
    // starttime 22 and rss 24.
    constexpr int first = 3;
    if (fields.size() < 24 - first + 1)
        return std::nullopt;
    const auto utime = integer(fields[14 - first]);
    const auto stime = integer(fields[15 - first]);
    const auto started = integer(fields[22 - first]);
    const auto rss = integer(fields[24 - first]);
    if (!utime || !stime || !started || !rss)
        return std::nullopt;
    const double alive = uptime - double(*started) / ticks;
    const double share = alive > 0 ? double(*utime + *stime) / ticks / alive * 100 : 0;
    ProcessSample sample;
    sample.pid = pid;
    sample.share = QString::number(share, 'f', 1);
    sample.residentKB = std::max<qint64>(0, *rss) * pageKB;
    return sample;
}

QList<ProcessSample> readProcesses(QList<qint32> pids, const QString& root)
{
    QList<ProcessSample> samples;
    const QByteArray uptimeText = readBounded(root + QStringLiteral("/uptime"));
    bool ok = false;
    const double uptime = uptimeText.split(' ').value(0).toDouble(&ok);
    if (!ok)
        return samples;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    const qint64 pageKB = qint64(::sysconf(_SC_PAGESIZE)) / 1024;
    std::sort(pids.begin(), pids.end());
    for (qint32 pid : pids) {
        if (pid <= 0)
            continue;
        const QByteArray stat = readBounded(root + "/" + QString::number(pid) + QStringLiteral("/stat"));
        if (auto sample = parseProcessStat(pid, stat, uptime, ticks, pageKB))
            samples.append(*sample);
    }
    return samples;
}

QList<Record> processRecords(const QList<ProcessSample>& samples, const QMap<qint32, QString>& names)
{
    struct Entry {
        double share;
        Record record;
    };
    QList<Entry> entries;
    for (const ProcessSample& sample : samples) {
        const auto name = names.constFind(sample.pid);
        if (name == names.cend())
            continue;
        bool ok = false;
        const double share = sample.share.toDouble(&ok);
        if (!ok)
            continue;
        Record record;
        record.title = *name;
        record.sub = QStringLiteral("Hauptprozess · ") + QString::number(sample.residentKB / 1024)
            + QStringLiteral(" MB · PID ") + QString::number(sample.pid);
        record.id = QString::number(sample.pid);
        record.info = sample.share + QStringLiteral(" % CPU");
        entries.append({ share, record });
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.share > b.share; });
    QList<Record> records;
    for (Entry& entry : entries)
        records.append(std::move(entry.record));
    return records;
}
