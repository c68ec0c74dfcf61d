// Builds the file index from a synthetic tree of paths fed as `find -print0`
// output and prints what it costs: append throughput, memory per row beyond the
// name bytes and search latencies. The same tree is then created on disk, indexed
// once more through the real /usr/bin/find, and the rare-substring query (every
// row is a candidate; the block filters rule most of them out) is timed against
// plocate over a private database of that tree: plocate end to end, and its own
// lookup, that is less the same run on an empty database (its process start,
// loading and opening).
//
//   bench_fileindex [--paths N] [--disk-paths N] [--no-disk] [--keep DIR]

#include "base/Failure.h"
#include "base/Subprocess.h"
#include "panel/FileIndex.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- the synthetic tree -----------------------------------------------------

const char* const words[]
    = { "report", "notes", "invoice", "main", "utils", "config", "image", "draft", "budget", "meeting", "summary",
          "client", "server", "test", "index", "photo", "backup", "module", "helper", "schema", "layout", "style",
          "readme", "changes", "design", "agenda", "letter", "scan", "render", "export", "import", "table" };
const char* const capitals[] = { "Report", "Notes", "README", "Invoice", "Main", "Config", "Draft", "Budget", "Meeting",
    "Summary", "Photo", "Makefile", "CMakeLists", "Design", "Letter" };
// Names outside ASCII: umlauts, accents, a sharp s, CJK, one decomposed form.
const char* const foreign[] = { "Einkäufe", "Bücher", "Übersicht", "café", "résumé", "naïve", "日本語メモ", "données",
    "Straße", "Größe", "façade", "Ångström", "Sitzungsprotokoll-März", "Gebühren", "überweisung", "Kostenübersicht",
    "Einka\xCC\x88ufe-alt", "写真" };
const char* const extensions[] = { ".txt", ".md", ".cpp", ".h", ".py", ".js", ".json", ".png", ".jpg", ".html", ".css",
    ".swift", ".rs", ".go", ".xml", ".csv", ".pdf", ".zip" };
const char* const folders[] = { "src", "lib", "docs", "assets", "tests", "build-scripts", "include", "app",
    "components", "views", "models", "utils", "data", "config", "Resources", "images" };
const char* const rareToken = "zqxjv";

struct Tree {
    QByteArray root; // absolute, no trailing "/"
    QByteArray listing; // every path, 0-terminated, in find's order (folder before contents)
    std::vector<bool> isFolder; // per path
    qsizetype paths = 0;
    qsizetype nameBytes = 0;
    qsizetype foreignNames = 0;
};

class Generator {
public:
    Generator(Tree& tree, qsizetype target)
        : tree_(tree)
        , target_(target)
    {
    }

    void run()
    {
        add(tree_.root, true);
        // Most of the tree: projects of nested folders; the rest: a few flat folders
        // with thousands of files each (photo dumps, exports).
        const qsizetype deepTarget = target_ * 7 / 10;
        for (int project = 0; tree_.paths < deepTarget; ++project) {
            const QByteArray folder = tree_.root + "/project-" + QByteArray::number(project);
            add(folder, true);
            fillDeep(folder, 1, deepTarget);
        }
        for (int flat = 0; tree_.paths < target_; ++flat) {
            const QByteArray folder = tree_.root + "/dump-" + QByteArray::number(flat);
            add(folder, true);
            const qsizetype files = std::min<qsizetype>(target_ - tree_.paths, 20000 + random_() % 30000);
            for (qsizetype i = 0; i < files; ++i)
                add(folder + '/' + fileName(i), false);
        }
    }

private:
    void fillDeep(const QByteArray& folder, int depth, qsizetype limit)
    {
        const int files = 2 + static_cast<int>(random_() % 14);
        for (int i = 0; i < files && tree_.paths < limit; ++i)
            add(folder + '/' + fileName(i), false);
        if (depth >= 9)
            return;
        const int subfolders = depth < 3 ? 2 + static_cast<int>(random_() % 4) : static_cast<int>(random_() % 3);
        for (int i = 0; i < subfolders && tree_.paths < limit; ++i) {
            const QByteArray sub = folder + '/' + folders[random_() % std::size(folders)] + '-' + QByteArray::number(i);
            add(sub, true);
            fillDeep(sub, depth + 1, limit);
        }
    }

    QByteArray fileName(qsizetype serial)
    {
        QByteArray name;
        const unsigned pick = random_() % 100;
        if (pick < 10) {
            name = foreign[random_() % std::size(foreign)];
            ++tree_.foreignNames;
        } else if (pick < 30) {
            name = capitals[random_() % std::size(capitals)];
        } else {
            name = words[random_() % std::size(words)];
        }
        if (random_() % 3 == 0)
            name += QByteArray("_") + words[random_() % std::size(words)];
        name += '-' + QByteArray::number(serial) + QByteArray::number(random_() % 1000);
        // Three names in the whole tree carry the rare token: a full scan finds them.
        if (rarePlaced_ < 3 && tree_.paths >= rareAt_[rarePlaced_]) {
            name += rareToken;
            ++rarePlaced_;
        }
        return name + extensions[random_() % std::size(extensions)];
    }

    void add(const QByteArray& path, bool folder)
    {
        tree_.listing += path;
        tree_.listing += '\0';
        tree_.isFolder.push_back(folder);
        tree_.nameBytes += path.size() - path.lastIndexOf('/') - 1;
        ++tree_.paths;
    }

    Tree& tree_;
    qsizetype target_;
    std::mt19937 random_ { 20261221 };
    int rarePlaced_ = 0;
    const qsizetype rareAt_[3] = { target_ / 10, target_ / 2, target_ - target_ / 20 };
};

// ---- figures ------------------------------------------------------------------

struct Latency {
    double p50, p95;
    qsizetype found;
};

Latency timeSearch(const FileIndex& index, const QString& query, int runs)
{
    std::vector<double> times;
    qsizetype found = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        found = index.search(query).size();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)], found };
}

qsizetype heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qsizetype>(info.uordblks + info.hblkhd);
}

// ---- on disk --------------------------------------------------------------------

bool createOnDisk(const Tree& tree, qsizetype limit)
{
    const char* p = tree.listing.constData();
    for (qsizetype i = 0; i < limit; ++i) {
        const size_t length = std::strlen(p);
        if (tree.isFolder[static_cast<size_t>(i)]) {
            if (::mkdir(p, 0755) != 0 && errno != EEXIST)
                return false;
        } else {
            const int fd = ::open(p, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        p += length + 1;
    }
    return true;
}

struct Run {
    double ms;
    qsizetype lines;
};

QString firstExisting(const QStringList& candidates)
{
    for (const QString& candidate : candidates)
        if (QFile::exists(candidate))
            return candidate;
    return {};
}

Run runTimed(const QString& program, const QStringList& arguments)
{
    SubprocessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.input = SubprocessOptions::Stream::Null;
    options.error = SubprocessOptions::Stream::Null;
    const auto start = Clock::now();
    SubprocessResult result;
    try {
        result = Subprocess::run(options);
    } catch (const LaunchError&) {
        return { -1, 0 };
    }
    const double ms = millisecondsSince(start);
    return { ms, result.output.count('\n') };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qsizetype target = 1000000;
    qsizetype diskTarget = -1;
    bool disk = true;
    QString keep;
    const QStringList args = application.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--paths" && i + 1 < args.size())
            target = args[++i].toLongLong();
        else if (args[i] == "--disk-paths" && i + 1 < args.size())
            diskTarget = args[++i].toLongLong();
        else if (args[i] == "--no-disk")
            disk = false;
        else if (args[i] == "--keep" && i + 1 < args.size())
            keep = args[++i];
    }
    if (diskTarget < 0)
        diskTarget = target;

    // One core, so that the figures are those of one search thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    QTemporaryDir temp(QDir::tempPath() + "/delvane-bench-XXXXXX");
    const QString base = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(base);
    Tree tree;
    tree.root = QFile::encodeName(base) + "/tree";
    Generator(tree, target).run();
    std::printf(
        "tree: %lld paths (%lld names outside ASCII, %.1f %%), %.1f MB of listing, %.1f bytes of name per path\n",
        static_cast<long long>(tree.paths), static_cast<long long>(tree.foreignNames),
        100.0 * tree.foreignNames / tree.paths, tree.listing.size() / 1e6,
        static_cast<double>(tree.nameBytes) / tree.paths);

    // ---- append throughput and memory
    std::vector<double> buildTimes;
    FileIndex index;
    qsizetype heapDelta = 0;
    for (int round = 0; round < 3; ++round) {
        index = FileIndex();
        malloc_trim(0);
        const qsizetype before = heapInUse();
        const auto start = Clock::now();
        FileIndex fresh;
        for (qsizetype at = 0; at < tree.listing.size(); at += FileIndex::chunkSize)
            fresh.append(QByteArrayView(
                tree.listing.constData() + at, std::min(FileIndex::chunkSize, tree.listing.size() - at)));
        buildTimes.push_back(millisecondsSince(start));
        fresh.squeeze(); // as the catalogue build does once the listing is complete
        heapDelta = heapInUse() - before;
        index = std::move(fresh);
    }
    const double buildMs = median(buildTimes);
    std::printf("\nappend: %.0f ms for %lld rows in chunks of %lld bytes: %.2f M rows/s, %.0f MB/s\n", buildMs,
        static_cast<long long>(index.count()), static_cast<long long>(FileIndex::chunkSize),
        index.count() / buildMs / 1e3, tree.listing.size() / buildMs / 1e3);

    // Memory, counted one way: the heap the index holds once it is complete, less
    // the names' own UTF-8 bytes, over the rows. Everything else is counted: the
    // rows, each name's 0 byte, the folded copies, the parents, the room left over.
    const double rows = static_cast<double>(index.count());
    const qsizetype foldedBytes = index.names().size() - tree.nameBytes - index.count();
    const double beyondNames = (heapDelta - tree.nameBytes) / rows;
    std::printf("memory: %lld rows, %lld parents (one per %.1f rows), names buffer %.1f MB (%.1f MB name bytes)\n",
        static_cast<long long>(index.count()), static_cast<long long>(index.parentCount()), rows / index.parentCount(),
        index.names().size() / 1e6, tree.nameBytes / 1e6);
    std::printf("  of which per row: row %.2f, 0 byte 1.00, folded copies %.2f, parents %.2f, block filters %.2f, the "
                "rest %.2f bytes\n",
        index.rowBytes() / rows, foldedBytes / rows, index.parentBytes() / rows, index.filterBytes() / rows,
        (heapDelta - tree.nameBytes - index.rowBytes() - index.count() - foldedBytes - index.parentBytes()
            - index.filterBytes())
            / rows);
    std::printf("  heap beyond the name bytes: %.2f bytes per row (target at most 20: %s)\n", beyondNames,
        beyondNames <= 20 ? "met" : "MISSED");

    // ---- searches
    struct Query {
        const char* label;
        QString text;
    } queries[] = {
        { "empty query", QString() },
        { "one-letter prefix \"r\"", QStringLiteral("r") },
        { "rare substring \"zqxjv\"", QString::fromLatin1(rareToken) },
        { "two terms \"report 2024\"", QStringLiteral("report 2024") },
        { "\"ext:pdf\"", QStringLiteral("ext:pdf") },
        { "umlaut \"BÜCHER\"", QString::fromUtf8("BÜCHER") },
        { "umlaut substring \"übersicht\"", QString::fromUtf8("übersicht") },
        { "no match at all", QStringLiteral("nothing-like-this") },
    };
    std::printf("\nsearch over %lld rows (p50 / p95 of 41 runs, one core):\n", static_cast<long long>(index.count()));
    Latency rare {};
    for (const Query& query : queries) {
        const Latency latency = timeSearch(index, query.text, 41);
        if (query.text == QLatin1String(rareToken))
            rare = latency;
        std::printf("  %-32s %8.3f ms %8.3f ms  (%lld found)\n", query.label, latency.p50, latency.p95,
            static_cast<long long>(latency.found));
    }
    std::printf("  full scan target: under 50 ms -> rare substring %s\n", rare.p95 < 50 ? "met" : "MISSED");

    if (!disk)
        return 0;

    // ---- the same tree on disk, the real find, and plocate
    const qsizetype diskPaths = std::min(diskTarget, tree.paths);
    std::printf("\non disk: creating %lld of the %lld paths%s...\n", static_cast<long long>(diskPaths),
        static_cast<long long>(tree.paths), diskPaths < tree.paths ? " (a prefix of the tree)" : "");
    std::fflush(stdout);
    auto start = Clock::now();
    if (!createOnDisk(tree, diskPaths)) {
        std::printf("  could not create the tree: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("  created in %.1f s\n", millisecondsSince(start) / 1000);

    start = Clock::now();
    FileIndex found;
    indexFolders(found, { QFile::decodeName(tree.root) });
    const double findMs = millisecondsSince(start);
    std::printf("  catalogue listing through /usr/bin/find: %lld rows in %.0f ms\n",
        static_cast<long long>(found.count()), findMs);

    const QString database = base + "/plocate.db";
    start = Clock::now();
    const QString updatedbProgram
        = firstExisting({ "/usr/bin/updatedb", "/usr/sbin/updatedb", "/usr/sbin/updatedb.plocate" });
    const QString plocate = firstExisting({ "/usr/bin/plocate", "/usr/bin/locate" });
    if (updatedbProgram.isEmpty() || plocate.isEmpty()) {
        std::printf("  plocate is not installed; comparison skipped\n");
        return 1;
    }
    const Run updatedb = runTimed(updatedbProgram,
        { "-U", QFile::decodeName(tree.root), "-o", database, "--prunepaths", "", "--prunefs", "", "--prunenames", "",
            "--prune-bind-mounts", "no", "-l", "no" });
    std::printf("  updatedb: %.0f ms\n", updatedb.ms);
    if (!QFile::exists(database)) {
        std::printf("  updatedb wrote no database; plocate skipped\n");
        return 1;
    }

    // The same plocate on an empty database: what every run costs before it looks.
    const QString emptyFolder = base + "/empty";
    const QString emptyDatabase = base + "/plocate-empty.db";
    QDir().mkpath(emptyFolder);
    runTimed(updatedbProgram,
        { "-U", emptyFolder, "-o", emptyDatabase, "--prunepaths", "", "--prunefs", "", "--prunenames", "",
            "--prune-bind-mounts", "no", "-l", "no" });

    const Latency ours = timeSearch(found, QString::fromLatin1(rareToken), 41);
    std::vector<double> plain, ignoreCase, empty;
    qsizetype plainLines = 0, ignoreLines = 0;
    for (int i = 0; i < 41; ++i) {
        const Run a = runTimed(plocate, { "-d", database, QString::fromLatin1(rareToken) });
        const Run b = runTimed(plocate, { "-i", "-d", database, QString::fromLatin1(rareToken) });
        const Run c = runTimed(plocate, { "-d", emptyDatabase, QString::fromLatin1(rareToken) });
        plain.push_back(a.ms);
        ignoreCase.push_back(b.ms);
        empty.push_back(c.ms);
        plainLines = a.lines;
        ignoreLines = b.lines;
    }
    const double startMs = median(empty);
    const double plocateMs = std::min(median(plain), median(ignoreCase));
    const double own = std::max(0.001, plocateMs - startMs);
    std::printf("\nrare substring \"%s\" over the on-disk tree (%lld rows):\n", rareToken,
        static_cast<long long>(found.count()));
    std::printf("  FileIndex.search:                    p50 %8.3f ms  p95 %8.3f ms  (%lld found)\n", ours.p50, ours.p95,
        static_cast<long long>(ours.found));
    std::printf("  plocate, end to end:                 p50 %8.3f ms                (%lld found)\n", median(plain),
        static_cast<long long>(plainLines));
    std::printf("  plocate -i, end to end:              p50 %8.3f ms                (%lld found)\n", median(ignoreCase),
        static_cast<long long>(ignoreLines));
    std::printf("  plocate on an empty database:        p50 %8.3f ms  (its process start)\n", startMs);
    std::printf("  plocate's own lookup (faster less start): %.3f ms\n", own);
    std::printf("  ratio FileIndex / plocate's own lookup: %.2f (target at most 2.00: %s)\n", ours.p50 / own,
        ours.p50 <= 2 * own ? "met" : "MISSED");
    return 0;
}
