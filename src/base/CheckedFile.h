#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <sys/types.h>

// Every file the program writes in place of another goes through here. The new
// contents go to a temporary file of ours beside the old one; every byte is
// written and synced, and only then is the temporary file renamed over the old
// one. A full device, a quota, a file-size limit or a failing disk leaves the old
// file as it was and no temporary file behind.
//
// (QSaveFile is not enough for this: below its buffer size a write only buffers
// and reports success, and Qt 6.4's commit() renames even when the final flush
// failed.)
//
// Temporary files are named "." + the file's name + ".delvane-" + eight letters
// or digits, so that a clean-up after a killed write never takes a copy of the
// user's ("….json.backup").
namespace CheckedFile {

struct Options {
    // The new file's mode, exactly (the umask never narrows or widens it).
    mode_t mode = 0600;
    // Non-zero: the file is padded with blanks to a multiple of this many bytes,
    // and a spare of that size is kept beside it, so the next replacement needs no
    // free space on the device: it writes into the spare, and the spare and the
    // file trade names. Only for formats that allow trailing white space (JSON),
    // and for files that no other program reads while this one writes them.
    qint64 reserve = 0;
};

// 0 once the file holds `bytes` (and is on the disk); otherwise the errno of the
// step that failed.
int replace(const QString& path, QByteArrayView bytes, const Options& options = {});
// Removes the file and its spare. 0, or the errno of a removal that failed (a
// file that is not there counts as removed).
int remove(const QString& path);

// Renames `from` to `to` unless something is there already. 0, or the errno
// (EEXIST when `to` is taken).
int renameWithoutReplacing(const QString& from, const QString& to);
// Moves a file that does not load out of the way under `path` + `infix` + the
// time ("….defekt-20250131-235959", then "…-2" and on), never over another.
// The new path, or the errno of the rename that failed.
struct Aside {
    QString path;
    int error = 0;
};
Aside moveAside(const QString& path, const QString& infix);

// Whether `name`, a file name in the same folder, is one of our temporary files
// for the file named `fileName`.
bool isTemporary(const QString& fileName, QStringView name);
// Removes what writes to `path` that were killed left behind, once it is at least
// `seconds` old (younger ones may belong to a write still running elsewhere).
void removeLeftovers(const QString& path, qint64 seconds = 10);

} // namespace CheckedFile
