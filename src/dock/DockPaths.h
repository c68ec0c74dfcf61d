#pragma once

#include <QStringList>

// How slot keys are combined into one sequence.
namespace DockPaths {

// The slot sequence of a strip: tools the saved order does not know yet first,
// then the saved order without the keys that are gone, then the applications the
// saved order does not mention yet; each key once.
QStringList sequence(const QStringList& order, const QStringList& tools, const QStringList& apps);
// `order` with `keys` inserted at `index` (clamped to the list) and their other
// occurrences removed.
QStringList merged(const QStringList& order, const QStringList& keys, qsizetype index);

} // namespace DockPaths

#include <QDateTime>
#include <QList>
#include <QString>

// The entries of the downloads stack and the copy of dropped items into a folder.
namespace DockPaths {

// An entry of a folder with the date the stack orders it by.
struct Dated {
    QString path;
    QDateTime date;
};

// At most `limit` entries, newest first, from entries in listing order: equal
// dates keep their listing order, and an entry no later than the last one kept
// once the list is full is passed over.
QList<Dated> ranked(const QList<Dated>& entries, qsizetype limit = 10);
// The ten newest entries of the folder (not recursive), newest first: hidden
// names and unfinished downloads (".part", ".crdownload", ".download" in any
// case) left out, folders counted like files. An entry's date is when it came
// into the folder (its inode's change: a move or the rename that ends a download
// sets it), else its last change, else the distant past. Throws Failure when the
// folder cannot be listed.
QStringList newest(const QString& folder);
// Whether the name is one of a download still under way.
bool unfinished(const QString& name);

// Copies one file or folder (with all it holds) into the folder, under its own
// name; nothing is replaced or renamed. An item that already lies directly in
// the folder is left alone (success). Throws Failure when the folder is the
// item or lies inside it (after resolving links), or when the copy fails.
void copy(const QString& source, const QString& folder);

} // namespace DockPaths
