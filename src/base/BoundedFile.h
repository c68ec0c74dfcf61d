#pragma once

#include <QByteArray>
#include <QString>

// What an errno value means, in German (the common ones; rarer ones in the
// system's words).
QString systemText(int code);

// A whole regular file, read with one open and every test made on the open
// descriptor: a symbolic link is refused by the open itself, a FIFO or device can
// block neither the open nor the read, a file swapped in after a test is not the
// one that gets read, and no more than the limit (and one byte to notice growth)
// is ever read.
struct BoundedFile {
    enum class Problem {
        None,
        Missing, // no such file (error holds ENOENT or ENOTDIR)
        Link, // a symbolic link
        NotRegular, // a folder, FIFO, device …
        TooLarge, // over the limit when opened
        Grew, // over the limit while it was read
        System, // any other failure; error holds errno
    };
    QByteArray bytes;
    Problem problem = Problem::None;
    int error = 0;

    bool ok() const { return problem == Problem::None; }
    static BoundedFile read(const QString& path, qint64 limit);
};
