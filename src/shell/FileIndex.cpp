/*
 * Gathers what the launcher can find and ranks it against a typed query. find writes the paths of
 * the search folders into a pipe; FileIndex cuts that stream apart and packs the names,
 * 0-terminated and in row order, into one shared buffer, with a folded copy behind a name that
 * folding changes. A search scans that buffer and builds entries for the winners alone. Building
 * changes the index without a lock, so a search must not overlap it.
 */
#include "shell/FileIndex.h"

#include "shell/Defaults.h"
#include "shell/Failure.h"
#include "shell/Globals.h"
#include "shell/Subprocess.h"
#include "shell/TextFold.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qsizetype pollInterval = 512;
constexpr quint64 offsetLimit = std::numeric_limits<std::uint32_t>::max();

// Bytes of 0x80 and above occur in UTF-8 just where a character is not ASCII. The cast matters
// because plain char may be signed, and such bytes would then compare as negative.
bool hasHighByte(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

bool hasAsciiCapital(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] >= 'A' && data[i] <= 'Z')
            return true;
    return false;
}

// One term of a query, as bytes. An extension term must end the name; `needle`
// is then the term with the name's 0 byte after it, so that one substring search
// over the shared buffer finds exactly the names that end with it.
struct Term {
    QByteArray text;
    bool extension = false;
    QByteArray needle;
};

// Brings the ways to ask for an extension to one form: "*.pdf" and "ext:pdf" both become ".pdf".
QByteArray normalizeTerm(QByteArray term)
{
    term.replace("*.", ".");
    term.replace("ext:", ".");
    return term;
}

// "main  *.cpp" gives two terms: "main", and ".cpp" as an extension with a needle of five bytes. A
// query of spaces alone gives an empty list, which the caller has to handle apart.
QList<Term> splitQuery(const QByteArray& q)
{
    QList<Term> terms;
    for (const QByteArray& piece : q.split(' ')) {
        if (piece.isEmpty())
            continue;
        Term term;
        term.text = normalizeTerm(piece);
        term.extension = term.text.startsWith('.');
        term.needle = term.extension ? term.text + '\0' : term.text;
        terms << term;
    }
    return terms;
}

bool startsWith(const char* s, qsizetype length, const QByteArray& term)
{
    return length >= term.size() && std::memcmp(s, term.constData(), static_cast<size_t>(term.size())) == 0;
}

bool endsWith(const char* s, qsizetype length, const QByteArray& term)
{
    return length >= term.size()
        && std::memcmp(s + length - term.size(), term.constData(), static_cast<size_t>(term.size())) == 0;
}

bool containsTerm(const char* s, qsizetype length, const QByteArray& term)
{
    return ::memmem(s, static_cast<size_t>(length), term.constData(), static_cast<size_t>(term.size())) != nullptr;
}

// The term the walk looks for first: the longest needle, which every passing name
// must contain (an extension term with its 0 byte).
qsizetype filterTerm(const QList<Term>& terms)
{
    // Starts from the first term, so the list must not be empty. For "main .cpp" the second term
    // wins, with five bytes against four. A longer needle tends to occur less often, which leaves
    // fewer rows to test.
    qsizetype best = 0;
    for (qsizetype i = 1; i < terms.size(); ++i)
        if (terms[i].needle.size() > terms[best].needle.size())
            best = i;
    return best;
}

QString entryLower(const QString& name)
{
    return name.toLower();
}

// Reads until the end of the descriptor, also when it is non-blocking.
qsizetype readSome(int fd, char* buffer, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // A return of 0 means the end to the caller, so a descriptor that has nothing to read yet
        // must wait here instead.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        return 0;   // a read error ends the listing like its end would
    }
}
} // namespace

// ---- building ----------------------------------------------------------------

void FileIndex::append(QByteArrayView chunk)
{
    // Without an unfinished path the chunk is scanned where it is; only its tail is
    // kept. With one, the chunk joins it first.
    QByteArrayView data = chunk;
    // A read may split a path: after "/a/b\0/a/c" the tail "/a/c" waits here, and a next chunk
    // "d\0" completes it to "/a/cd".
    if (!pending_.isEmpty()) {
        pending_.append(chunk.data(), chunk.size());
        data = pending_;
    }
    const char* begin = data.data();
    const char* end = begin + data.size();
    const char* p = begin;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!zero)
            break;
        addPath(p, zero - p);
        p = zero + 1;
    }
    // data may be a view of pending_, so the finished paths are cut off only now, after the loop
    // has stopped reading through it.
    const qsizetype consumed = p - begin;
    if (pending_.isEmpty())
        pending_ = QByteArray(begin + consumed, data.size() - consumed);
    else
        pending_.remove(0, consumed);
}

// Splits the path after its last slash. "/p/src/Main.cpp" as the first path gives the parent
// "/p/src/" and the bytes "Main.cpp", 0, "main.cpp", 0; its row has the name at 0, the length 8
// and the folded copy at 9. The tests that turn a path away come before the first change, so a
// rejected path leaves the index as it was.
void FileIndex::addPath(const char* path, qsizetype size)
{
    const char* slash = size > 0 ? static_cast<const char*>(::memrchr(path, '/', static_cast<size_t>(size))) : nullptr;
    const qsizetype parentSize = slash ? slash - path + 1 : 0;
    const char* name = path + parentSize;
    const qsizetype nameSize = size - parentSize;
    if (nameSize == 0)
        return;

    // A Linux file name is bytes. A path that is not valid UTF-8 has no text that
    // names it: decoding would turn it into another name (or one shared by several
    // files), so such a path is left out of the index.
    const bool highName = hasHighByte(name, nameSize);
    if (highName && !QByteArrayView(name, nameSize).isValidUtf8())
        return;

    const QByteArrayView parent(path, parentSize);
    // Only the last parent is compared, so a folder that comes back after another one is stored
    // again. The empty check is needed for a first path without a slash: its empty parent would
    // equal the still empty lastParent_.
    const bool sameParent = !parents_.isEmpty() && parent == QByteArrayView(lastParent_);
    if (!sameParent && hasHighByte(path, parentSize) && !parent.isValidUtf8())
        return;

    // Stays empty when the name is its own folded form; both offsets of the row then point at the
    // same bytes.
    QByteArray folded;
    if (highName) {
        folded = lowerNfc(QString::fromUtf8(name, nameSize)).toUtf8();
        if (folded == QByteArrayView(name, nameSize))
            folded.clear();
    } else if (hasAsciiCapital(name, nameSize)) {
        folded = QByteArray(name, nameSize);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
    }

    // Offsets are 32 bits wide; an index that would pass 4 GiB of names stops growing.
    const quint64 needed = static_cast<quint64>(names_.size()) + nameSize + 1 + (folded.isEmpty() ? 0 : folded.size() + 1);
    if (needed > offsetLimit || static_cast<quint64>(parents_.size()) >= offsetLimit)
        return;

    if (!sameParent) {
        parents_.append(QString::fromUtf8(parent.data(), parentSize));
        lastParent_ = parent.toByteArray();
    }
    Row row;
    row.parent = static_cast<std::uint32_t>(parents_.size() - 1);
    row.name = static_cast<std::uint32_t>(names_.size());
    row.length = static_cast<std::uint32_t>(nameSize);
    names_.append(name, nameSize);
    names_.append('\0');
    row.folded = row.name;
    if (!folded.isEmpty()) {
        row.folded = static_cast<std::uint32_t>(names_.size());
        names_.append(folded);
        names_.append('\0');
    }
    rows_.append(row);
}

void FileIndex::read(int fd)
{
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qsizetype n = readSome(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        append(QByteArrayView(buffer.constData(), n));
    }
    // What is left has no terminating 0, so the listing broke off inside a path. Dropping it also
    // keeps it from being glued to the first path of the next folder.
    pending_.clear();
}

// Compares the stored layout, not the set of paths: the same files listed in another order make a
// different index.
bool FileIndex::operator==(const FileIndex& other) const
{
    return parents_ == other.parents_ && names_ == other.names_ && rows_ == other.rows_ && pending_ == other.pending_;
}

// ---- searching ---------------------------------------------------------------

Entry FileIndex::entryAt(const Row& row) const
{
    const QString name = QString::fromUtf8(names_.constData() + row.name, row.length);
    return Entry{name, parents_.at(row.parent) + name, entryLower(name)};
}

// Ranks hits in three groups, exact, prefix and contains, each in index order. A name must pass
// each term, but the first term alone decides on the prefix group: "main .cpp" puts
// "main_test.cpp" under prefix and "domain.cpp" under contains.
QList<Entry> FileIndex::search(const QString& query, const std::function<bool()>& cancelled) const
{
    // A 0 in the query could match the terminators between names, so such a query finds nothing.
    if (rows_.isEmpty() || query.contains(QChar(0)))
        return {};
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    const QByteArray q = lowerNfc(query).toUtf8();
    const QList<Term> terms = splitQuery(q);

    const char* base = names_.constData();
    const Row* rows = rows_.constData();
    const qsizetype rowCount = rows_.size();
    QList<qsizetype> exact, prefix, contains;
    bool stopped = false;

    // The folded name of a row and its length.
    const auto foldedOf = [&](const Row& row, qsizetype& length) {
        const char* s = base + row.folded;
        // A row does not store the length of its folded copy; the terminator marks it, as names
        // hold no 0 of their own.
        length = row.folded == row.name ? static_cast<qsizetype>(row.length) : static_cast<qsizetype>(std::strlen(s));
        return s;
    };
    const auto place = [&](qsizetype index, bool starts, const char* s, qsizetype length) {
        // These hits are capped but do not end the walk, because a later row may still be an exact
        // or prefix hit and rank above them.
        if (!starts) {
            if (contains.size() < resultLimit)
                contains << index;
        } else if (length == q.size() && std::memcmp(s, q.constData(), static_cast<size_t>(length)) == 0) {
            exact << index;
        } else {
            prefix << index;
        }
        return exact.size() + prefix.size() >= resultLimit;
    };
    // The whole test of one row; true when the walk is complete.
    const auto consider = [&](qsizetype index) {
        qsizetype length = 0;
        const char* s = foldedOf(rows[index], length);
        bool starts = false;
        for (qsizetype t = 0; t < terms.size(); ++t) {
            const Term& term = terms[t];
            if (t == 0)
                starts = startsWith(s, length, term.text);
            if (term.extension) {
                if (!endsWith(s, length, term.text))
                    return false;
            } else if (!(t == 0 && starts) && !containsTerm(s, length, term.text)) {
                return false;
            }
        }
        return place(index, starts, s, length);
    };

    // Without terms each row counts as starting with the query, so the walk ends after resultLimit
    // rows.
    if (terms.isEmpty()) {
        for (qsizetype i = 0; i < rowCount && !stopped; ++i) {
            if (i % pollInterval == 0 && isCancelled())
                break;
            qsizetype length = 0;
            const char* s = foldedOf(rows[i], length);
            stopped = place(i, true, s, length);
        }
    } else {
        // Every passing name holds the filter needle, so the walk looks for it in the
        // shared buffer, one block of 512 rows at a time (the block's bytes are a run
        // of whole 0-terminated names), and tests only the rows where it occurs.
        const QByteArray& needle = terms[filterTerm(terms)].needle;
        for (qsizetype block = 0; block < rowCount && !stopped; block += pollInterval) {
            if (isCancelled())
                break;
            const qsizetype blockEnd = std::min(rowCount, block + pollInterval);
            const char* from = base + rows[block].name;
            const char* until = blockEnd < rowCount ? base + rows[blockEnd].name : base + names_.size();
            qsizetype cursor = block;
            while (from < until && !stopped) {
                // A needle can hold a 0 only as its last byte, so a hit cannot run from one name
                // into the next.
                const char* hit = static_cast<const char*>(::memmem(from, static_cast<size_t>(until - from),
                                                                    needle.constData(), static_cast<size_t>(needle.size())));
                if (!hit)
                    break;
                // Row offsets rise with the row number, which the binary search relies on: with
                // names at 0, 18 and 30, a hit at 20 belongs to the second row.
                const std::uint32_t offset = static_cast<std::uint32_t>(hit - base);
                // The row whose bytes hold the hit: the last one starting at or before it.
                cursor = std::upper_bound(rows + cursor, rows + blockEnd, offset,
                                          [](std::uint32_t value, const Row& row) { return value < row.name; })
                    - rows - 1;
                const Row& row = rows[cursor];
                // With "Makefile" at 0 and the needle "file", the hit at 4 moves the search to the
                // folded copy at 9, where the next hit is at 13.
                if (row.folded != row.name && offset < row.folded) {
                    from = base + row.folded;   // a hit in the raw name; its folded copy decides
                    continue;
                }
                stopped = consider(cursor);
                // Going on at the next row keeps a name that holds the needle twice from being
                // listed twice.
                ++cursor;
                from = cursor < blockEnd ? base + rows[cursor].name : until;
            }
        }
    }
    // A break above leaves partial groups, and this second question is what discards them, so the
    // callback must keep answering true once it has.
    if (isCancelled())
        return {};

    QList<Entry> result;
    result.reserve(resultLimit);
    for (const QList<qsizetype>* group : {&exact, &prefix, &contains})
        for (qsizetype index : *group) {
            if (result.size() >= resultLimit)
                return result;
            result << entryAt(rows[index]);
        }
    return result;
}

// ---- the catalogue build -----------------------------------------------------

QStringList findArguments(const QString& folder)
{
    // The parentheses make -prune apply to the whole list of names; without them it would bind to
    // the last one. A pruned match is neither entered nor printed. The rest is printed, folders
    // included, with a 0 after each path because a name may contain a newline.
    return {folder, "(", "-name", ".*", "-o", "-name", "node_modules", "-o", "-name", "DerivedData",
            "-o", "-name", "__pycache__", "-o", "-name", "Pods", "-o", "-name", "target", ")",
            "-prune", "-o", "-print0"};
}

QStringList searchFolders()
{
    return pref().optStringList(QStringLiteral("folders")).value_or(QStringList{home() + "/projects"});
}

void indexFolders(FileIndex& index, const QStringList& folders, const QString& findProgram)
{
    for (const QString& folder : folders) {
        // find reads an argument that begins with "-", "(" or "!" as an expression
        // ("-fprint" even writes files); only absolute folders are listed.
        if (!folder.startsWith('/'))
            continue;
        int fds[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of
        // the write end would hold the pipe open after find has ended.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            continue;
        SubprocessOptions options;
        options.program = findProgram;
        options.arguments = findArguments(folder);
        options.input = SubprocessOptions::Stream::Inherit;
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = fds[1];
        options.error = SubprocessOptions::Stream::Null;
        Subprocess find(options);
        try {
            find.start();
        } catch (const LaunchError&) {
            ::close(fds[0]);
            ::close(fds[1]);
            continue;
        }
        ::close(fds[1]);
        // Our own write end must be closed by now, or the read would not see the end. Reading
        // comes before wait(), because find blocks on a full pipe and would not finish.
        index.read(fds[0]);
        ::close(fds[0]);
        find.wait();
    }
}

QStringList skillFolders()
{
    QStringList folders = {"/.agents/skills", "/.codex/skills", "/.claude/skills", "/.gemini/skills",
                           "/.codex/plugins/cache"};
    const QString profiles = home() + "/.local/share/ccusage/profiles";
    // Plain files are listed too; a "skills" folder below one cannot be opened, and walkSkills
    // then returns at once. Sorting by name keeps the order of the skills repeatable.
    const QStringList entries = QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot,
                                                         QDir::Name);
    for (const QString& entry : entries)
        folders << "/.local/share/ccusage/profiles/" + entry + "/skills";
    return folders;
}

namespace {
// Walks one skill folder, hidden entries included, without descending into the
// folders that hold no skills of their own.
void walkSkills(const QString& folder, const QString& relative, QList<Entry>& skills)
{
    static const QStringList skipped = {"node_modules", ".git", "assets", "references"};
    const QByteArray native = QFile::encodeName(folder + relative);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    struct Item {
        QByteArray name;
        bool directory;
    };
    // The entries are collected and the directory closed before the walk descends, so a deep tree
    // does not pile up open directories.
    QList<Item> items;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A symbolic link does not count as a directory, here or with lstat below, so a link to a
        // parent folder cannot make the walk endless.
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            directory = ::lstat((native + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        items.append({name, directory});
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    for (const Item& item : items) {
        if (!QByteArrayView(item.name).isValidUtf8())
            continue;   // no text names it; see FileIndex::addPath
        const QString name = QString::fromUtf8(item.name);
        const QString path = relative + '/' + name;
        // A skill takes the name of its folder: with relative "/tools/pdf" the entry is "pdf". In
        // the root itself relative is empty and gives no name, so a SKILL.md there is passed over.
        if (name == QLatin1String("SKILL.md") && !relative.isEmpty()) {
            skills << makeEntry(relative.section('/', -1), folder + path);
        }
        if (item.directory && !skipped.contains(name))
            walkSkills(folder, path, skills);
    }
}

QByteArray codePointKey(const QString& text)
{
    return text.toUtf8();   // UTF-8 byte order is code-point order
}
} // namespace

QList<Entry> findSkills()
{
    QList<Entry> skills;
    const QString base = home();
    for (const QString& relative : skillFolders())
        walkSkills(base + relative, QString(), skills);
    return skills;
}

Catalog catalog(const std::function<void(const QList<AppEntry>&, const QList<Entry>&)>& progress)
{
    Catalog result;
    result.apps = applicationCatalog();
    result.skills = findSkills();
    // Called before find runs, so the caller has applications and skills while the files are still
    // being listed. The skills are in walk order at this point and get sorted further down.
    if (progress)
        progress(result.apps, result.skills);
    indexFolders(result.files, searchFolders());
    // Stable, so skills with equal keys keep the order of skillFolders(). The key matters for
    // characters beyond 16 bits: comparing QStrings would put U+1F600, stored as 0xD83D 0xDE00,
    // before U+FF21.
    std::stable_sort(result.skills.begin(), result.skills.end(), [](const Entry& a, const Entry& b) {
        return codePointKey(a.lower) < codePointKey(b.lower);
    });
    return result;
}

// ---- matching entries --------------------------------------------------------

QList<Entry> matches(const QList<Entry>& entries, const QString& query, const std::function<bool()>& cancelled)
{
    const QString q = query.toLower();
    struct TextTerm {
        QString text;
        bool extension;
    };
    QList<TextTerm> terms;
    for (const QString& piece : q.split(' ', Qt::SkipEmptyParts)) {
        QString text = piece;
        text.replace(QLatin1String("*."), QLatin1String("."));
        text.replace(QLatin1String("ext:"), QLatin1String("."));
        terms << TextTerm{text, text.startsWith('.')};
    }
    // For "pdf", an entry "pdf" goes to the front of first, "pdf-tools" to its end and "my-pdf"
    // into rest.
    QList<Entry> first, rest;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % pollInterval == 0 && cancelled && cancelled())
            return {};
        const Entry& entry = entries[i];
        bool passes = true;
        for (const TextTerm& term : terms) {
            if (term.extension ? !entry.lower.endsWith(term.text) : !entry.lower.contains(term.text)) {
                passes = false;
                break;
            }
        }
        if (!passes)
            continue;
        if (entry.lower == q)
            first.prepend(entry);
        else if (terms.isEmpty() || entry.lower.startsWith(terms.first().text))
            first.append(entry);
        else if (rest.size() < FileIndex::resultLimit)
            rest.append(entry);
        // A full rest is no reason to stop, since a better hit may still follow; a full first is,
        // as nothing from rest would fit behind it.
        if (first.size() >= FileIndex::resultLimit)
            break;
    }
    QList<Entry> result = first + rest;
    // Each list keeps to the limit by itself, but their sum can pass it; the cut then falls on the
    // end of rest.
    if (result.size() > FileIndex::resultLimit)
        result.resize(FileIndex::resultLimit);
    return result;
}
