#pragma once

#include "panel/AppCatalog.h"
#include "panel/Entry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// A compact index of paths, fed with NUL-separated paths (the output of
// `find -print0`). All names share one byte buffer; a parent folder is stored once
// per run of paths below it. Names are folded once while indexing, so a search
// folds only the query and compares bytes.
//
// A row is kept in eight bytes: its parent, whether a folded copy follows the
// name, and where the name begins. The name's length and where its folded copy
// begins follow from the buffer: each name ends with a 0 byte, a folded copy comes
// right after it, and the next row's name after that. Each block of 512 rows has a
// filter of the three-byte pieces of its folded names (two bytes per row), so a
// search skips the blocks that cannot hold a term.
//
// A value: copies share their buffers until one of them is changed, so a snapshot
// for a search costs nothing.
class FileIndex {
public:
    // One row as the index describes it (decoded from what it keeps).
    struct Row {
        std::uint32_t parent; // index into parents()
        std::uint32_t name; // byte offset of the name in names()
        std::uint32_t length; // bytes of the name, without its 0 byte
        std::uint32_t folded; // offset of the 0-terminated folded name; == name when it needs none

        bool operator==(const Row&) const = default;
    };

    static constexpr qsizetype chunkSize = 131072;
    static constexpr qsizetype resultLimit = 80;

    // Adds one chunk; a path may be split anywhere, also inside a character.
    // File names are bytes: a path that is not valid UTF-8 is left out, since no
    // text would name that file (its decoded form could name another one).
    void append(QByteArrayView chunk);
    // Reads the descriptor to its end in chunks, then drops an unfinished last path.
    void read(int fd);

    // At most 80 entries: exact matches, then prefix, then contains, in index order.
    // `cancelled` is polled every 512 rows and once at the end; a cancelled search
    // gives nothing.
    QList<Entry> search(const QString& query, const std::function<bool()>& cancelled = {}) const;

    // Gives back the room that growing left over; for an index that is complete.
    void squeeze();

    qsizetype count() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }

    // The parent folders, each ending in "/" (empty for a path without "/"). A run
    // of paths from one folder shares one parent; a folder met again after another
    // one is stored again.
    qsizetype parentCount() const { return parentCount_; }
    QString parent(qsizetype index) const;
    QStringList parents() const; // all of them decoded, for inspection

    const QByteArray& names() const { return names_; }
    // Every row, decoded (for inspection: it is made on each call).
    QList<Row> rows() const;
    Row row(qsizetype index) const;
    const QByteArray& pending() const { return pending_; }
    // Bytes held for the parents (their coded texts and restart offsets).
    qsizetype parentBytes() const;
    // Bytes held for the rows themselves, and for the filters that let a search
    // skip blocks of rows.
    qsizetype rowBytes() const { return rows_.capacity() * qsizetype(sizeof(Slot)); }
    qsizetype filterBytes() const { return filters_.capacity(); }

    bool operator==(const FileIndex& other) const;

private:
    struct Slot {
        std::uint32_t parent; // index into the parents; the top bit: a folded copy follows the name
        std::uint32_t name; // byte offset of the name

        bool operator==(const Slot&) const = default;
    };
    static constexpr std::uint32_t foldedBit = 0x80000000u;

    void addPath(const char* path, qsizetype size);
    void addParent(QByteArrayView parent);
    QByteArray parentBytesAt(qsizetype index) const;
    Entry entryAt(qsizetype index) const;
    // Where the bytes of row `index` end: the next row's name, or the buffer's end.
    std::uint32_t endOf(qsizetype index) const;

    // Parents are front-coded: each stores how many leading bytes it shares with
    // the one before (two bytes) and the rest, 0-terminated; every 16th is stored
    // whole and its offset kept, so any parent is decoded from at most 16 entries.
    // Folders listed one after another share most of their path, so a parent costs
    // a few bytes instead of its whole text.
    QByteArray parentCode_;
    QList<std::uint32_t> parentRestarts_;
    qsizetype parentCount_ = 0;
    QByteArray lastParent_; // the bytes of the last parent, whole
    QByteArray names_;
    QList<Slot> rows_;
    // Per block of 512 rows, the filter of its names' three-byte pieces.
    QByteArray filters_;
    QByteArray pending_;
};

// The arguments of "/usr/bin/find" that list one search folder: everything below it
// except hidden entries and the heavy folders (node_modules, DerivedData,
// __pycache__, Pods, target), NUL-separated.
QStringList findArguments(const QString& folder);

// The search folders: the setting "folders" (home + "/projects" when absent).
QStringList searchFolders();

// Lists every folder with "/usr/bin/find" into one index. Only absolute folders are
// listed; anything else is skipped (it would reach find as an expression).
void indexFolders(
    FileIndex& index, const QStringList& folders, const QString& findProgram = QStringLiteral("/usr/bin/find"));

// The skill folders of the command-line agents, relative to home.
QStringList skillFolders();
// Every "SKILL.md" below the skill folders, in the order found.
QList<Entry> findSkills();

struct CatalogResult {
    FileIndex files;
    QList<AppEntry> apps;
    QList<Entry> skills; // sorted by `lower`, code-point order
};

// Gathers applications and skills, reports them through `progress` (on the calling
// thread, before the file listing starts), then lists the search folders.
CatalogResult catalog(
    const std::function<void(const QList<AppEntry>& apps, const QList<Entry>& skills)>& progress = {});

// The entries matching a query (lower-cased, extension terms "ext:pdf", "*.pdf"):
// exact and prefix matches first, then the rest; at most 80.
QList<Entry> matches(const QList<Entry>& entries, const QString& query, const std::function<bool()>& cancelled = {});
