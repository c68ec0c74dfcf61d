#pragma once

#include "base/Record.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One process as the kernel accounts it: its processor share over its lifetime
// (as ps prints it, one decimal) and its resident memory.
struct ProcessSample {
    qint32 pid = 0;
    QString share; // "12.5"
    qint64 residentKB = 0;
};

// The line of /proc/<pid>/stat read into a sample; none when it does not parse.
// `uptime`: seconds since boot; `ticks`: clock ticks per second; `pageKB`: the
// page size in KB.
std::optional<ProcessSample> parseProcessStat(
    qint32 pid, const QByteArray& stat, double uptime, double ticks, qint64 pageKB);

// The processes of these ids from a proc file system (`root`, "/proc" on the
// machine), in ascending id order; ended and unreadable ones are left out.
QList<ProcessSample> readProcesses(QList<qint32> pids, const QString& root = QStringLiteral("/proc"));

// The monitor's records: one per sample whose process has a name, busiest first,
// equal shares in the order given.
QList<Record> processRecords(const QList<ProcessSample>& samples, const QMap<qint32, QString>& names);
