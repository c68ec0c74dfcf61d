// The file index skips the blocks of rows whose filter shows that no name holds a
// term. Skipping must never lose a row: over many blocks, searches give what a
// search that reads every row gives, the way the rules state it.
#include "base/TextFold.h"
#include "panel/FileIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The search by the rules, reading every name.
QStringList readEveryRow(const QList<QByteArray>& paths, const QString& query)
{
    const QByteArray q = lowerNfc(query).toUtf8();
    QList<QByteArray> terms;
    for (QByteArray piece : q.split(' '))
        if (!piece.isEmpty())
            terms << piece.replace("*.", ".").replace("ext:", ".");
    QStringList exact, prefix, contains;
    for (const QByteArray& path : paths) {
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        const QByteArray s = lowerNfc(QString::fromUtf8(name)).toUtf8();
        bool passes = true, starts = terms.isEmpty() || s.startsWith(terms.first());
        for (const QByteArray& term : terms)
            passes = passes && (term.startsWith('.') ? s.endsWith(term) : s.contains(term));
        if (!passes)
            continue;
        if (!starts) {
            if (contains.size() < 80)
                contains << QString::fromUtf8(path);
        } else {
            (s == q ? exact : prefix) << QString::fromUtf8(path);
            if (exact.size() + prefix.size() >= 80)
                break;
        }
    }
    return (exact + prefix + contains).mid(0, 80);
}

QStringList pathsOf(const QList<Entry>& entries)
{
    QStringList paths;
    for (const Entry& entry : entries)
        paths << entry.path;
    return paths;
}

TEST(FileIndexFilters, SkippedBlocksNeverHoldAMatch)
{
    const char* const words[]
        = { "report", "Notes", "einkäufe", "Einka\xCC\x88ufe", "BÜCHER", "main", "data", "日本語", "draft", "budget" };
    const char* const extensions[] = { ".txt", ".pdf", ".PDF", ".md", "" };
    std::mt19937 random(11);
    QList<QByteArray> paths;
    for (int i = 0; i < 6000; ++i) {
        QByteArray name = words[random() % std::size(words)];
        name += '-' + QByteArray::number(random() % 5000);
        // Rare tokens: in one block only, in two blocks far apart, and the two
        // halves of a term in different rows of one block.
        if (i == 1234 || i == 4321)
            name += "zqxjv";
        if (i == 2050)
            name += "Qvvk";
        if (i == 2051)
            name += "wwz";
        if (i == 5999)
            name = "ending.pdfx";
        name += extensions[random() % std::size(extensions)];
        paths << "/home/u/folder-" + QByteArray::number(i / 300) + '/' + name;
    }
    FileIndex index;
    QByteArray listing;
    for (const QByteArray& path : paths)
        listing += path + '\0';
    index.append(listing);
    ASSERT_EQ(index.count(), paths.size());

    const char* const queries[] = { "zqxjv", "ZQXJV", "zqx", "qxjv 1", "qvvk", "qvvk wwz", "wwz", "ext:pdf", ".pdfx",
        "report ext:pdf", "einkäufe", "EINKÄUFE", "bücher-1", "日本語", "本語-2", "no-such-name", "re", "-12", "a b",
        "draft-4 .md" };
    for (const char* query : queries)
        EXPECT_EQ(pathsOf(index.search(QString::fromUtf8(query))), readEveryRow(paths, QString::fromUtf8(query)))
            << query;
}

} // namespace
