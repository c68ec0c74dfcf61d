#include "panel/FileIndex.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

// Readable failure messages.
namespace {
QByteArray listing(const QList<QByteArray>& paths)
{
    QByteArray out;
    for (const QByteArray& path : paths)
        out += path + '\0';
    return out;
}

FileIndex indexOf(const QList<QByteArray>& paths)
{
    FileIndex index;
    index.append(listing(paths));
    return index;
}

QStringList namesOf(const QList<Entry>& entries)
{
    QStringList names;
    for (const Entry& entry : entries)
        names << entry.name;
    return names;
}

QStringList pathsOf(const QList<Entry>& entries)
{
    QStringList paths;
    for (const Entry& entry : entries)
        paths << entry.path;
    return paths;
}

// Paths with characters of two, three and four bytes, capitals, a line break,
// decomposed umlauts, a path without "/" and ones that must be skipped.
const QList<QByteArray> mixedPaths = {
    "/home/u/projects",
    "/home/u/projects/Einkäufe.png",
    "/home/u/projects/日本語メモ.txt",
    "/home/u/projects/emoji 😀 notes",
    "/home/u/projects/Einka\xCC\x88ufe-nfd.txt",
    "/home/u/projects/line\nbreakABC",
    "/home/u/projects/sub/",
    "",
    "lonely-name",
    "/home/u/other/README.md",
    "/home/u/projects/again",
};
} // namespace

TEST(FileIndex, ByteAtATimeEqualsOneChunk)
{
    const QByteArray data = listing(mixedPaths);
    const FileIndex whole = indexOf(mixedPaths);

    FileIndex bytewise;
    for (char c : data)
        bytewise.append(QByteArrayView(&c, 1));
    EXPECT_TRUE(bytewise == whole);
    EXPECT_TRUE(bytewise.pending().isEmpty());

    // Random splits, so that cuts land inside characters of every length.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        FileIndex pieces;
        qsizetype at = 0;
        while (at < data.size()) {
            const qsizetype size = std::min<qsizetype>(data.size() - at, 1 + random() % 9);
            pieces.append(QByteArrayView(data.constData() + at, size));
            at += size;
        }
        EXPECT_TRUE(pieces == whole) << "round " << round;
    }
    // The paths ending in "/" and the empty one are skipped.
    EXPECT_EQ(whole.count(), mixedPaths.size() - 2);
}

TEST(FileIndex, LayoutOfRowsParentsAndFoldedNames)
{
    const FileIndex index = indexOf({ "/a/x", "/a/Y", "/b/z", "/a/ä", "/a/Ä", "plain" });
    EXPECT_EQ(index.parents(), (QStringList { "/a/", "/b/", "/a/", "" }));
    const auto& rows = index.rows();
    ASSERT_EQ(rows.size(), 6);
    const char* names = index.names().constData();
    // "x" needs no folded copy, "Y" gets "y" right behind it, "Ä" gets "ä".
    EXPECT_EQ(rows[0].folded, rows[0].name);
    EXPECT_STREQ(names + rows[1].name, "Y");
    EXPECT_EQ(rows[1].folded, rows[1].name + 2);
    EXPECT_STREQ(names + rows[1].folded, "y");
    EXPECT_EQ(rows[3].folded, rows[3].name);
    EXPECT_STREQ(names + rows[4].folded, "ä");
    EXPECT_EQ(rows[4].length, 2u);
    EXPECT_EQ(rows[5].parent, 3u);
    EXPECT_EQ(index.search("plain").value(0).path, "plain");
}

TEST(FileIndex, PendingPathWaitsAndReadDropsAnUnfinishedOne)
{
    FileIndex index;
    index.append(QByteArrayView("/a/one\0/a/tw", 12));
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(index.pending(), QByteArray("/a/tw"));
    index.append(QByteArray("o", 1) + '\0');
    EXPECT_EQ(index.count(), 2);
    EXPECT_EQ(index.search("two").value(0).path, "/a/two");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QByteArray rest = QByteArray("/b/three") + '\0' + "/b/unfinished";
    ASSERT_EQ(::write(fds[1], rest.constData(), rest.size()), rest.size());
    ::close(fds[1]);
    index.read(fds[0]);
    ::close(fds[0]);
    EXPECT_EQ(index.count(), 3);
    EXPECT_TRUE(index.pending().isEmpty());
    EXPECT_TRUE(index.search("unfinished").isEmpty());
}

TEST(FileIndex, ExactThenPrefixThenContains)
{
    const FileIndex index = indexOf({ "/p/my notes.md", "/p/Notes.TXT", "/p/notesbook", "/p/notes", "/p/denotes" });
    EXPECT_EQ(
        namesOf(index.search("notes")), (QStringList { "notes", "Notes.TXT", "notesbook", "my notes.md", "denotes" }));
    // The exact test takes the whole query, spaces included.
    EXPECT_EQ(namesOf(index.search("my notes.md")).value(0), "my notes.md");
}

TEST(FileIndex, QueriesTable)
{
    const FileIndex index = indexOf({
        "/a/Einkäufe.png",
        "/a/Einkaufe.txt",
        "/a/Report.pdf",
        "/a/scan.PDF",
        "/a/pdf-notes.txt",
        "/a/x.pdfx",
        "/a/report.pdf.zip",
        "/a/line\nbreakABC",
        "/a/Einka\xCC\x88ufe-nfd.png",
        "/a/annual report 2024.pdf",
        "/a/日本語メモ.txt",
    });
    struct Case {
        const char* query;
        QStringList names;
    } cases[] = {
        // The shown name keeps its own (here decomposed) bytes.
        { "EINKÄUFE", { "Einkäufe.png", "Einka\xCC\x88ufe-nfd.png" } },
        // Diacritics stay: the plain vowel does not find the umlaut.
        { "einkaufe", { "Einkaufe.txt" } },
        // A hit in the raw decomposed bytes does not count; the folded name decides.
        { "inka", { "Einkaufe.txt" } },
        { "ext:pdf", { "Report.pdf", "scan.PDF", "annual report 2024.pdf" } },
        { "*.pdf", { "Report.pdf", "scan.PDF", "annual report 2024.pdf" } },
        { ".PDF", { "Report.pdf", "scan.PDF", "annual report 2024.pdf" } },
        { "report ext:pdf", { "Report.pdf", "annual report 2024.pdf" } },
        { "ext:pdf report", { "Report.pdf", "annual report 2024.pdf" } },
        { "2024 report", { "annual report 2024.pdf" } },
        { "report   2024", { "annual report 2024.pdf" } },
        { "abc", { "line\nbreakABC" } },
        { "メモ", { "日本語メモ.txt" } },
        { "nothing-like-it", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(index.search(QString::fromUtf8(c.query))), c.names) << c.query;
    EXPECT_TRUE(index.search(QString("a") + QChar(0)).isEmpty());
    EXPECT_TRUE(FileIndex().search("").isEmpty());
}

TEST(FileIndex, EmptyQueryGivesTheFirst80RowsAndTheCapHolds)
{
    QList<QByteArray> paths;
    for (int i = 0; i < 300; ++i)
        paths << "/f/file" + QByteArray::number(i);
    const FileIndex index = indexOf(paths);
    for (const QString& query : { QString(), QStringLiteral(" "), QStringLiteral("   ") }) {
        const QList<Entry> found = index.search(query);
        ASSERT_EQ(found.size(), 80);
        EXPECT_EQ(found.first().path, "/f/file0");
        EXPECT_EQ(found.last().path, "/f/file79");
    }
    EXPECT_EQ(index.search("file").size(), 80);

    // Contains matches stop at 80 but the walk goes on for prefix matches, which
    // come first.
    QList<QByteArray> mixed;
    for (int i = 0; i < 100; ++i)
        mixed << "/m/my-file" + QByteArray::number(i);
    for (int i = 0; i < 50; ++i)
        mixed << "/m/file" + QByteArray::number(i);
    const QList<Entry> found = indexOf(mixed).search("file");
    ASSERT_EQ(found.size(), 80);
    EXPECT_EQ(found[0].name, "file0");
    EXPECT_EQ(found[49].name, "file49");
    EXPECT_EQ(found[50].name, "my-file0");
    EXPECT_EQ(found[79].name, "my-file29");
}

TEST(FileIndex, Cancellation)
{
    QList<QByteArray> paths;
    for (int i = 0; i < 2000; ++i)
        paths << "/c/name" + QByteArray::number(i);
    const FileIndex index = indexOf(paths);

    EXPECT_TRUE(index.search("name", [] { return true; }).isEmpty());
    EXPECT_TRUE(index.search("", [] { return true; }).isEmpty());

    // Polled every 512 rows and once after the walk: 0, 512, 1024, 1536, end.
    int calls = 0;
    EXPECT_TRUE(index
                    .search("no-such-name",
                        [&] {
                            ++calls;
                            return false;
                        })
                    .isEmpty());
    EXPECT_EQ(calls, 5);

    // Cancelled in the middle of the walk: nothing, not a partial list.
    calls = 0;
    EXPECT_TRUE(index.search("name1999", [&] { return ++calls >= 3; }).isEmpty());
    calls = 0;
    EXPECT_EQ(index
                  .search("name1999",
                      [&] {
                          ++calls;
                          return false;
                      })
                  .size(),
        1);
}

TEST(FileIndex, NamesThatAreNotUtf8AreLeftOut)
{
    // Decoding "\xFF" would give U+FFFD, which names another file (or none).
    const FileIndex index = indexOf({ "/d/ok-1", "/d/bad\xFF", "/d/bad\xFF/inner", "/d/ok-2", "/d/\xC3" });
    EXPECT_EQ(pathsOf(index.search("")), (QStringList { "/d/ok-1", "/d/ok-2" }));
    EXPECT_TRUE(index.search("bad").isEmpty());
    EXPECT_TRUE(index.search("inner").isEmpty());
}

TEST(FileIndex, CopiesAreIndependentValues)
{
    FileIndex index = indexOf({ "/a/one" });
    const FileIndex snapshot = index;
    index.append(listing({ "/a/two" }));
    EXPECT_EQ(snapshot.count(), 1);
    EXPECT_EQ(index.count(), 2);
    EXPECT_TRUE(snapshot.search("two").isEmpty());
}

TEST(FileIndex, FindArguments)
{
    EXPECT_EQ(findArguments("/home/u/projects"),
        (QStringList { "/home/u/projects", "(", "-name", ".*", "-o", "-name", "node_modules", "-o", "-name",
            "DerivedData", "-o", "-name", "__pycache__", "-o", "-name", "Pods", "-o", "-name", "target", ")", "-prune",
            "-o", "-print0" }));
}

namespace {
void makeTree(const TestEnv& env)
{
    for (const char* file : { "projects/a.txt", "projects/sub/b.md", "projects/.hidden/x", "projects/.dotfile",
             "projects/node_modules/y", "projects/sub/DerivedData/z", "projects/__pycache__/c.pyc", "projects/Pods/p",
             "projects/target/t", "projects/targets/kept", "projects/sub/.git/config", "other/c.txt", ".secret/s.txt" })
        env.write(file, "x");
}
} // namespace

TEST(FileIndex, RealFindPrunesHiddenAndHeavyFolders)
{
    TestEnv env;
    makeTree(env);
    FileIndex index;
    indexFolders(index, searchFolders()); // the default: home + "/projects"
    const QString p = env.path("projects");
    QStringList all = pathsOf(index.search(""));
    all.sort();
    EXPECT_EQ(all, (QStringList { p, p + "/a.txt", p + "/sub", p + "/sub/b.md", p + "/targets", p + "/targets/kept" }));
    EXPECT_EQ(index.search("").value(0).path, p); // the folder itself comes first

    // Two folders feed one index in the order of the setting; a hidden folder is
    // pruned by its own rule; a stored empty list indexes nothing.
    pref().setStringList("folders", { env.path("other"), env.path(".secret"), env.path("projects/sub") });
    FileIndex two;
    indexFolders(two, searchFolders());
    EXPECT_EQ(pathsOf(two.search("")),
        (QStringList {
            env.path("other"), env.path("other/c.txt"), env.path("projects/sub"), env.path("projects/sub/b.md") }));
    pref().setStringList("folders", {});
    EXPECT_EQ(catalog().files.count(), 0);
}

TEST(FileIndex, OnlyAbsoluteFoldersReachFind)
{
    TestEnv env;
    // A stand-in for find that records the arguments it was given.
    env.write("bin/find",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$HOME/calls\"\n"
        "printf '/x/listed\\0'\n",
        true);
    FileIndex index;
    indexFolders(
        index, { "-fprint", "(", "!", "relative/folder", "", env.path("projects"), "~/x" }, env.path("bin/find"));
    QFile calls(env.path("calls"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, findArguments(env.path("projects")));
    EXPECT_EQ(index.count(), 1);

    // A find that cannot be started skips the folder.
    FileIndex none;
    indexFolders(none, { env.path("projects") }, env.path("bin/missing"));
    EXPECT_EQ(none.count(), 0);
}

TEST(Catalog, SkillsAndProgress)
{
    TestEnv env;
    env.write(".claude/skills/zeta/SKILL.md", "z");
    env.write(".agents/skills/Alpha/SKILL.md", "a");
    env.write(".agents/skills/SKILL.md", "top level: not a skill");
    env.write(".agents/skills/.hidden-skill/SKILL.md", "hidden entries count");
    env.write(".codex/skills/deep/nested/SKILL.md", "n");
    env.write(".codex/skills/tool/assets/inner/SKILL.md", "no");
    env.write(".codex/skills/tool/references/SKILL.md", "no");
    env.write(".codex/skills/tool/node_modules/pkg/SKILL.md", "no");
    env.write(".codex/skills/tool/.git/x/SKILL.md", "no");
    env.write(".codex/plugins/cache/plug/skills/beta/SKILL.md", "b");
    env.write(".local/share/ccusage/profiles/work/skills/alpha/SKILL.md", "second alpha");
    env.write(".gemini/skills/zeta/skill.md", "wrong case");
    env.write("projects/file.txt", "f");

    int progressCalls = 0;
    QStringList found;
    const CatalogResult result = catalog([&](const QList<AppEntry>&, const QList<Entry>& skills) {
        ++progressCalls;
        for (const Entry& skill : skills)
            found << skill.name;
    });
    EXPECT_EQ(progressCalls, 1);
    // In the order found: folder order, then walk order.
    EXPECT_EQ(found, (QStringList { ".hidden-skill", "Alpha", "nested", "zeta", "beta", "alpha" }));
    QStringList sorted;
    for (const Entry& skill : result.skills)
        sorted << skill.name;
    EXPECT_EQ(sorted, (QStringList { ".hidden-skill", "Alpha", "alpha", "beta", "nested", "zeta" }));
    EXPECT_EQ(result.skills[1].path, env.path(".agents/skills/Alpha/SKILL.md"));
    EXPECT_EQ(result.skills[1].lower, "alpha");
    EXPECT_EQ(result.files.search("file.txt").value(0).path, env.path("projects/file.txt"));
}

TEST(MatchEntries, Table)
{
    const QList<Entry> entries = {
        makeEntry("Deploy Notes", "/s/1"),
        makeEntry("notes", "/s/2"),
        makeEntry("my-notes", "/s/3"),
        makeEntry("Notes", "/s/4"),
        makeEntry("paper.PDF", "/s/5"),
        makeEntry("pdf-tool", "/s/6"),
        makeEntry("Äpfel", "/s/7"),
    };
    struct Case {
        const char* query;
        QStringList paths;
    } cases[] = {
        // Both exact matches go to the front, the later one first.
        { "notes", { "/s/4", "/s/2", "/s/1", "/s/3" } },
        { "NOTES", { "/s/4", "/s/2", "/s/1", "/s/3" } },
        { "deploy notes", { "/s/1" } },
        { "ext:pdf", { "/s/5" } },
        { "*.pdf", { "/s/5" } },
        { "pdf", { "/s/6", "/s/5" } },
        { "äpf", { "/s/7" } },
        { "apf", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathsOf(matches(entries, QString::fromUtf8(c.query))), c.paths) << c.query;
    EXPECT_EQ(matches(entries, "").size(), entries.size());
    EXPECT_TRUE(matches(entries, "notes", [] { return true; }).isEmpty());

    QList<Entry> many;
    for (int i = 0; i < 200; ++i)
        many << makeEntry("x-skill" + QString::number(i), "/m/" + QString::number(i));
    for (int i = 0; i < 100; ++i)
        many << makeEntry("skill" + QString::number(i), "/p/" + QString::number(i));
    const QList<Entry> found = matches(many, "skill");
    ASSERT_EQ(found.size(), 80);
    EXPECT_EQ(found.first().path, "/p/0");
    EXPECT_EQ(found.last().path, "/p/79");
}
