#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>

// What the file-writing fuzz targets share: a failed property stops the run, so
// the fuzzer keeps the input.
namespace fuzz {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On a tmpfs where there is one: a save syncs, and there that costs nothing.
inline QString scratchRoot()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

} // namespace fuzz
