#include "panel/FileIndex.h"

#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "base/TextFold.h"
#include "base/UniqueFd.h"
#include "panel/PanelPrefs.h"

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

// Each block of 512 rows keeps a filter of the three-byte pieces of its folded
// names: one bit per piece, 8192 bits (two bytes per row). A term's pieces that
// are not all set show that no name of the block holds it, and the search skips
// the block. Pieces are spread over the bits by a multiplicative hash.
constexpr qsizetype filterBits = 8192;
constexpr qsizetype filterSize = filterBits / 8;
constexpr int filterShift = 32 - 13; // 2^13 == filterBits

inline std::uint32_t pieceBit(const char* p)
{
    const std::uint32_t piece = (std::uint32_t(static_cast<unsigned char>(p[0])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(p[1])) << 8) | std::uint32_t(static_cast<unsigned char>(p[2]));
    return (piece * 2654435761u) >> filterShift;
}
constexpr qsizetype parentRestartInterval = 16;
constexpr quint64 offsetLimit = std::numeric_limits<std::uint32_t>::max();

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

// ---- substring search ----
//
// The search compares raw bytes over the whole names buffer, so the substring test
// is the hot loop. Candidates are found by comparing two bytes of the needle (its
// first and its last name byte) at every position of a block at once; only
// positions where both agree are compared in full.

struct NeedleProbe {
    QByteArray bytes;
    const char* needle = nullptr; // bytes.constData()
    size_t size = 0;
    size_t first = 0, second = 0; // the two probe positions, the rarest bytes of the needle
};

// How common a byte is in file names, roughly: the block scan compares the two
// rarest bytes of a needle, so that few positions need a full comparison.
int commonness(unsigned char c)
{
    if (c == 0)
        return 100; // ends every name
    if (c >= 0x80)
        return 10;
    static const char order[] = "etaoinsrlcdmhupgfbywkvxjqz"; // frequent first
    if (c >= 'a' && c <= 'z')
        return 60 - static_cast<int>(std::strchr(order, c) - order) * 2;
    if (c >= '0' && c <= '9')
        return 55;
    if (c == '.' || c == '-' || c == '_' || c == ' ')
        return 58;
    return 20;
}

NeedleProbe probeOf(const QByteArray& bytes)
{
    NeedleProbe probe;
    probe.bytes = bytes;
    probe.needle = probe.bytes.constData();
    probe.size = static_cast<size_t>(bytes.size());
    if (probe.size < 2)
        return probe;
    // The rarest byte, then the rarest one at another position.
    auto rank = [&](size_t i) { return commonness(static_cast<unsigned char>(probe.needle[i])); };
    size_t best = 0;
    for (size_t i = 1; i < probe.size; ++i)
        if (rank(i) < rank(best))
            best = i;
    size_t other = best == 0 ? 1 : 0;
    for (size_t i = 0; i < probe.size; ++i)
        if (i != best && rank(i) < rank(other))
            other = i;
    probe.first = std::min(best, other);
    probe.second = std::max(best, other);
    return probe;
}

const char* findPortable(const char* hay, size_t n, const NeedleProbe& probe)
{
    // A single name is short: memmem's set-up would cost more than the scan.
    if (n < 64) {
        if (probe.size > n)
            return nullptr;
        const char* last = hay + (n - probe.size);
        for (const char* p = hay; p <= last; ++p) {
            p = static_cast<const char*>(std::memchr(p, probe.needle[0], static_cast<size_t>(last - p) + 1));
            if (!p)
                return nullptr;
            if (std::memcmp(p, probe.needle, probe.size) == 0)
                return p;
        }
        return nullptr;
    }
    return static_cast<const char*>(::memmem(hay, n, probe.needle, probe.size));
}

#if defined(__x86_64__)
#include <immintrin.h>

// The two scans below are one algorithm at two vector widths: a position is a
// candidate where both probe bytes of the needle match at their offsets;
// candidates are then compared in full. The tail is scanned plainly.
#define DELVANE_FIND_BLOCKS(WIDTH, VECTOR, SET1, LOAD, EQUAL, AND, MOVEMASK)                                           \
    const size_t m = probe.size;                                                                                       \
    size_t i = 0;                                                                                                      \
    if (n >= m + (WIDTH)) {                                                                                            \
        const VECTOR first = SET1(probe.needle[probe.first]);                                                          \
        const VECTOR second = SET1(probe.needle[probe.second]);                                                        \
        const size_t end = n - m - (WIDTH) + 1;                                                                        \
        for (; i < end; i += (WIDTH)) {                                                                                \
            const VECTOR a = LOAD(reinterpret_cast<const VECTOR*>(hay + i + probe.first));                             \
            const VECTOR b = LOAD(reinterpret_cast<const VECTOR*>(hay + i + probe.second));                            \
            unsigned bits = static_cast<unsigned>(MOVEMASK(AND(EQUAL(a, first), EQUAL(b, second))));                   \
            while (bits) {                                                                                             \
                const size_t at = i + static_cast<size_t>(__builtin_ctz(bits));                                        \
                if (std::memcmp(hay + at, probe.needle, m) == 0)                                                       \
                    return hay + at;                                                                                   \
                bits &= bits - 1;                                                                                      \
            }                                                                                                          \
        }                                                                                                              \
    }                                                                                                                  \
    return findPortable(hay + i, n - i, probe);

__attribute__((target("avx2"))) const char* findAvx2(const char* hay, size_t n, const NeedleProbe& probe)
{
    DELVANE_FIND_BLOCKS(
        32, __m256i, _mm256_set1_epi8, _mm256_loadu_si256, _mm256_cmpeq_epi8, _mm256_and_si256, _mm256_movemask_epi8)
}

const char* findSse2(const char* hay, size_t n, const NeedleProbe& probe)
{
    DELVANE_FIND_BLOCKS(16, __m128i, _mm_set1_epi8, _mm_loadu_si128, _mm_cmpeq_epi8, _mm_and_si128, _mm_movemask_epi8)
}
#undef DELVANE_FIND_BLOCKS

bool hasAvx2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}
#endif

const char* findBytes(const char* hay, size_t n, const NeedleProbe& probe)
{
    if (probe.size > n)
        return nullptr;
    if (probe.size == 1)
        return static_cast<const char*>(std::memchr(hay, probe.needle[0], n));
#if defined(__x86_64__)
    return hasAvx2() ? findAvx2(hay, n, probe) : findSse2(hay, n, probe);
#else
    return findPortable(hay, n, probe);
#endif
}

// One term of a query, as bytes. An extension term must end the name; `needle`
// is then the term with the name's 0 byte after it, so that one substring search
// over the shared buffer finds exactly the names that end with it.
struct Term {
    QByteArray text;
    bool extension = false;
    QByteArray needle;
    NeedleProbe probe; // of `text`, for the test of one name
    NeedleProbe needleProbe; // of `needle`, for the walk over the buffer
};

QByteArray normalizeTerm(QByteArray term)
{
    term.replace("*.", ".");
    term.replace("ext:", ".");
    return term;
}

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
        term.probe = probeOf(term.text);
        term.needleProbe = probeOf(term.needle);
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

bool containsTerm(const char* s, qsizetype length, const Term& term)
{
    return findBytes(s, static_cast<size_t>(length), term.probe) != nullptr;
}

// The term the walk looks for first: the longest needle, which every passing name
// must contain (an extension term with its 0 byte).
qsizetype filterTerm(const QList<Term>& terms)
{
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
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready { fd, POLLIN, 0 };
            ::poll(&ready, 1, -1);
            continue;
        }
        return 0; // a read error ends the listing like its end would
    }
}
} // namespace

// ---- building ----------------------------------------------------------------

void FileIndex::append(QByteArrayView chunk)
{
    // Without an unfinished path the chunk is scanned where it is; only its tail is
    // kept. With one, the chunk joins it first.
    QByteArrayView data = chunk;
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
    const qsizetype consumed = p - begin;
    if (pending_.isEmpty())
        pending_ = QByteArray(begin + consumed, data.size() - consumed);
    else
        pending_.remove(0, consumed);
}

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
    const bool sameParent = parentCount_ > 0 && parent == QByteArrayView(lastParent_);
    if (!sameParent && hasHighByte(path, parentSize) && !parent.isValidUtf8())
        return;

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
    const quint64 needed
        = static_cast<quint64>(names_.size()) + nameSize + 1 + (folded.isEmpty() ? 0 : folded.size() + 1);
    if (needed > offsetLimit || static_cast<quint64>(parentCount_) >= foldedBit
        || static_cast<quint64>(parentCode_.size()) + parentSize + 3 > offsetLimit)
        return;

    if (!sameParent)
        addParent(parent);
    Slot slot;
    slot.parent = static_cast<std::uint32_t>(parentCount_ - 1);
    slot.name = static_cast<std::uint32_t>(names_.size());
    names_.append(name, nameSize);
    names_.append('\0');
    if (!folded.isEmpty()) {
        slot.parent |= foldedBit;
        names_.append(folded);
        names_.append('\0');
    }
    rows_.append(slot);

    if ((rows_.size() - 1) % pollInterval == 0)
        filters_.append(filterSize, '\0');
    unsigned char* filter
        = reinterpret_cast<unsigned char*>(filters_.data()) + (rows_.size() - 1) / pollInterval * filterSize;
    const char* piece = folded.isEmpty() ? name : folded.constData();
    const qsizetype pieces = (folded.isEmpty() ? nameSize : folded.size()) - 2;
    for (qsizetype i = 0; i < pieces; ++i) {
        const std::uint32_t bit = pieceBit(piece + i);
        filter[bit >> 3] |= static_cast<unsigned char>(1u << (bit & 7));
    }
}

std::uint32_t FileIndex::endOf(qsizetype index) const
{
    return index + 1 < rows_.size() ? rows_[index + 1].name : static_cast<std::uint32_t>(names_.size());
}

FileIndex::Row FileIndex::row(qsizetype index) const
{
    const Slot& slot = rows_[index];
    Row row;
    row.parent = slot.parent & ~foldedBit;
    row.name = slot.name;
    if (slot.parent & foldedBit) {
        row.length = static_cast<std::uint32_t>(std::strlen(names_.constData() + slot.name));
        row.folded = slot.name + row.length + 1;
    } else {
        row.length = endOf(index) - slot.name - 1;
        row.folded = slot.name;
    }
    return row;
}

QList<FileIndex::Row> FileIndex::rows() const
{
    QList<Row> all;
    all.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i)
        all.append(row(i));
    return all;
}

void FileIndex::addParent(QByteArrayView parent)
{
    if (parentCount_ % parentRestartInterval == 0) {
        parentRestarts_.append(static_cast<std::uint32_t>(parentCode_.size()));
        parentCode_.append(parent.data(), parent.size());
    } else {
        const qsizetype limit = std::min<qsizetype>({ parent.size(), lastParent_.size(), 0xFFFF });
        qsizetype shared = 0;
        while (shared < limit && parent[shared] == lastParent_[shared])
            ++shared;
        parentCode_.append(static_cast<char>(shared & 0xFF));
        parentCode_.append(static_cast<char>(shared >> 8));
        parentCode_.append(parent.data() + shared, parent.size() - shared);
    }
    parentCode_.append('\0');
    lastParent_ = parent.toByteArray();
    ++parentCount_;
}

QByteArray FileIndex::parentBytesAt(qsizetype index) const
{
    const qsizetype restart = index / parentRestartInterval;
    const char* p = parentCode_.constData() + parentRestarts_.at(restart);
    QByteArray text(p);
    p += text.size() + 1;
    for (qsizetype i = restart * parentRestartInterval + 1; i <= index; ++i) {
        const qsizetype shared = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
        p += 2;
        const qsizetype rest = static_cast<qsizetype>(std::strlen(p));
        text.truncate(shared);
        text.append(p, rest);
        p += rest + 1;
    }
    return text;
}

QString FileIndex::parent(qsizetype index) const
{
    return QString::fromUtf8(parentBytesAt(index));
}

QStringList FileIndex::parents() const
{
    QStringList all;
    for (qsizetype i = 0; i < parentCount_; ++i)
        all << parent(i);
    return all;
}

qsizetype FileIndex::parentBytes() const
{
    return parentCode_.capacity() + parentRestarts_.capacity() * static_cast<qsizetype>(sizeof(std::uint32_t));
}

void FileIndex::squeeze()
{
    parentCode_.squeeze();
    parentRestarts_.squeeze();
    names_.squeeze();
    rows_.squeeze();
    filters_.squeeze();
    pending_.squeeze();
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
    pending_.clear();
}

bool FileIndex::operator==(const FileIndex& other) const
{
    return parentCount_ == other.parentCount_ && parentCode_ == other.parentCode_
        && parentRestarts_ == other.parentRestarts_ && names_ == other.names_ && rows_ == other.rows_
        && filters_ == other.filters_ && pending_ == other.pending_;
}

// ---- searching ---------------------------------------------------------------

Entry FileIndex::entryAt(qsizetype index) const
{
    const Row described = row(index);
    const QString name = QString::fromUtf8(names_.constData() + described.name, described.length);
    return Entry { name, parent(described.parent) + name, entryLower(name) };
}

QList<Entry> FileIndex::search(const QString& query, const std::function<bool()>& cancelled) const
{
    if (rows_.isEmpty() || query.contains(QChar(0)))
        return {};
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    const QByteArray q = lowerNfc(query).toUtf8();
    const QList<Term> terms = splitQuery(q);

    const char* base = names_.constData();
    const Slot* rows = rows_.constData();
    const qsizetype rowCount = rows_.size();
    const std::uint32_t bufferEnd = static_cast<std::uint32_t>(names_.size());
    QList<qsizetype> exact, prefix, contains;
    bool stopped = false;

    // Where the folded name of a row begins: after the name when it has a copy.
    const auto foldedStart = [&](qsizetype index) {
        const Slot& slot = rows[index];
        if (!(slot.parent & foldedBit))
            return slot.name;
        return slot.name + static_cast<std::uint32_t>(std::strlen(base + slot.name)) + 1;
    };
    // The folded name of a row and its length (up to the next row, less its 0 byte).
    const auto foldedOf = [&](qsizetype index, qsizetype& length) {
        const std::uint32_t start = foldedStart(index);
        const std::uint32_t end = index + 1 < rowCount ? rows[index + 1].name : bufferEnd;
        length = static_cast<qsizetype>(end - start) - 1;
        return base + start;
    };
    const auto place = [&](qsizetype index, bool starts, const char* s, qsizetype length) {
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
        const char* s = foldedOf(index, length);
        bool starts = false;
        for (qsizetype t = 0; t < terms.size(); ++t) {
            const Term& term = terms[t];
            if (t == 0)
                starts = startsWith(s, length, term.text);
            if (term.extension) {
                if (!endsWith(s, length, term.text))
                    return false;
            } else if (!(t == 0 && starts) && !containsTerm(s, length, term)) {
                return false;
            }
        }
        return place(index, starts, s, length);
    };

    if (terms.isEmpty()) {
        for (qsizetype i = 0; i < rowCount && !stopped; ++i) {
            if (i % pollInterval == 0 && isCancelled())
                break;
            qsizetype length = 0;
            const char* s = foldedOf(i, length);
            stopped = place(i, true, s, length);
        }
    } else {
        // Every passing name holds the filter needle, so the walk looks for it in the
        // shared buffer, one block of 512 rows at a time (the block's bytes are a run
        // of whole 0-terminated names), and tests only the rows where it occurs.
        const NeedleProbe& needle = terms[filterTerm(terms)].needleProbe;
        // Every passing name holds every piece of every term: a block whose filter
        // lacks one holds no passing name.
        std::vector<std::uint32_t> pieces;
        for (const Term& term : terms)
            for (qsizetype i = 0; i + 2 < term.text.size(); ++i)
                pieces.push_back(pieceBit(term.text.constData() + i));
        const auto mayHold = [&](qsizetype block) {
            const unsigned char* filter
                = reinterpret_cast<const unsigned char*>(filters_.constData()) + block / pollInterval * filterSize;
            for (std::uint32_t bit : pieces)
                if (!(filter[bit >> 3] & (1u << (bit & 7))))
                    return false;
            return true;
        };
        for (qsizetype block = 0; block < rowCount && !stopped; block += pollInterval) {
            if (isCancelled())
                break;
            if (!mayHold(block))
                continue;
            const qsizetype blockEnd = std::min(rowCount, block + pollInterval);
            const char* from = base + rows[block].name;
            const char* until = base + (blockEnd < rowCount ? rows[blockEnd].name : bufferEnd);
            qsizetype cursor = block;
            while (from < until && !stopped) {
                const char* hit = findBytes(from, static_cast<size_t>(until - from), needle);
                if (!hit)
                    break;
                const std::uint32_t offset = static_cast<std::uint32_t>(hit - base);
                // The row whose bytes hold the hit: the last one starting at or before it.
                // The rows of a block lie in order; stepping through them reads memory
                // in sequence, which beats a binary search's scattered misses.
                while (cursor + 1 < blockEnd && rows[cursor + 1].name <= offset)
                    ++cursor;
                if (rows[cursor].parent & foldedBit) {
                    const std::uint32_t folded = foldedStart(cursor);
                    if (offset < folded) {
                        from = base + folded; // a hit in the raw name; its folded copy decides
                        continue;
                    }
                }
                stopped = consider(cursor);
                ++cursor;
                from = cursor < blockEnd ? base + rows[cursor].name : until;
            }
        }
    }
    if (isCancelled())
        return {};

    QList<Entry> result;
    result.reserve(resultLimit);
    for (const QList<qsizetype>* group : { &exact, &prefix, &contains })
        for (qsizetype index : *group) {
            if (result.size() >= resultLimit)
                return result;
            result << entryAt(index);
        }
    return result;
}

// ---- the catalogue build -----------------------------------------------------

QStringList findArguments(const QString& folder)
{
    return { folder, "(", "-name", ".*", "-o", "-name", "node_modules", "-o", "-name", "DerivedData", "-o", "-name",
        "__pycache__", "-o", "-name", "Pods", "-o", "-name", "target", ")", "-prune", "-o", "-print0" };
}

QStringList searchFolders()
{
    return PanelPrefs::folders.value();
}

void indexFolders(FileIndex& index, const QStringList& folders, const QString& findProgram)
{
    for (const QString& folder : folders) {
        // find reads an argument that begins with "-", "(" or "!" as an expression
        // ("-fprint" even writes files); only absolute folders are listed.
        if (!folder.startsWith('/'))
            continue;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            continue;
        UniqueFd listing(fds[0]), listingEnd(fds[1]);
        SubprocessOptions options;
        options.program = findProgram;
        options.arguments = findArguments(folder);
        options.input = SubprocessOptions::Stream::Inherit;
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = listingEnd.get();
        options.error = SubprocessOptions::Stream::Null;
        Subprocess find(options);
        try {
            find.start();
        } catch (const LaunchError&) {
            continue;
        }
        listingEnd.reset();
        index.read(listing.get());
        listing.reset();
        find.wait();
    }
    index.squeeze();
}

QStringList skillFolders()
{
    QStringList folders
        = { "/.agents/skills", "/.codex/skills", "/.claude/skills", "/.gemini/skills", "/.codex/plugins/cache" };
    const QString profiles = home() + "/.local/share/ccusage/profiles";
    const QStringList entries
        = QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        folders << "/.local/share/ccusage/profiles/" + entry + "/skills";
    return folders;
}

namespace {
// Walks one skill folder, hidden entries included, without descending into the
// folders that hold no skills of their own.
void walkSkills(const QString& folder, const QString& relative, QList<Entry>& skills)
{
    static const QStringList skipped = { "node_modules", ".git", "assets", "references" };
    const QByteArray native = QFile::encodeName(folder + relative);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    struct Item {
        QByteArray name;
        bool directory;
    };
    QList<Item> items;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            directory = ::lstat((native + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        items.append({ name, directory });
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    for (const Item& item : items) {
        if (!QByteArrayView(item.name).isValidUtf8())
            continue; // no text names it; see FileIndex::addPath
        const QString name = QString::fromUtf8(item.name);
        const QString path = relative + '/' + name;
        if (name == QLatin1String("SKILL.md") && !relative.isEmpty()) {
            skills << makeEntry(relative.section('/', -1), folder + path);
        }
        if (item.directory && !skipped.contains(name))
            walkSkills(folder, path, skills);
    }
}

QByteArray codePointKey(const QString& text)
{
    return text.toUtf8(); // UTF-8 byte order is code-point order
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

CatalogResult catalog(const std::function<void(const QList<AppEntry>&, const QList<Entry>&)>& progress)
{
    CatalogResult result;
    result.apps = applicationCatalog();
    result.skills = findSkills();
    if (progress)
        progress(result.apps, result.skills);
    indexFolders(result.files, searchFolders());
    std::stable_sort(result.skills.begin(), result.skills.end(),
        [](const Entry& a, const Entry& b) { return codePointKey(a.lower) < codePointKey(b.lower); });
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
        terms << TextTerm { text, text.startsWith('.') };
    }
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
        if (first.size() >= FileIndex::resultLimit)
            break;
    }
    QList<Entry> result = first + rest;
    if (result.size() > FileIndex::resultLimit)
        result.resize(FileIndex::resultLimit);
    return result;
}
