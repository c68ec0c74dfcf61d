// Applications are matched through an index of their keys; it must give exactly
// what one pass over the catalogue gives. The pass is written out here as the
// matching rules state it, and both are asked the same queries.
#include "base/TextFold.h"
#include "panel/AppCatalog.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The query's words: split at every white space character.
QStringList terms(const QString& q)
{
    QStringList words;
    QString word;
    for (QChar c : q) {
        if (!c.isSpace()) {
            word += c;
            continue;
        }
        if (!word.isEmpty())
            words << word;
        word.clear();
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QStringList scanned(const QList<AppEntry>& apps, const QString& query)
{
    const QString q = foldText(cleanName(query));
    const QStringList words = terms(q);
    QStringList exact, prefix, contains;
    for (const AppEntry& app : apps) {
        if (words.isEmpty()) {
            exact << app.entry.path;
            continue;
        }
        if (app.keys.contains(q)) {
            exact << app.entry.path;
            continue;
        }
        bool any = false, starts = false;
        for (const QString& key : app.keys) {
            if (!std::all_of(words.begin(), words.end(), [&](const QString& w) { return key.contains(w); }))
                continue;
            any = true;
            starts = starts || key.startsWith(words.first());
        }
        if (starts)
            prefix << app.entry.path;
        else if (any)
            contains << app.entry.path;
    }
    return (exact + prefix + contains).mid(0, 80);
}

QStringList indexed(const QList<AppEntry>& apps, const QString& query)
{
    QStringList paths;
    for (const Entry& entry : matches(apps, query))
        paths << entry.path;
    return paths;
}

AppEntry app(int serial, const QStringList& names)
{
    AppEntry result;
    result.entry = makeEntry(names.value(0), QStringLiteral("/Applications/%1.app").arg(serial));
    for (const QString& name : names)
        if (!result.keys.contains(foldText(name)))
            result.keys << foldText(name);
    return result;
}

// A catalogue with folded names, shared names (ties), keys that begin or contain
// each other, several keys per application and one application without any.
QList<AppEntry> catalogue()
{
    const QStringList names = { "Notes", "Notes Pro", "My Notes", "Über Mac", "Safari", "Rechner", "Calculator",
        "Straße", "Café Crème", "ＦｕｌｌＷｉｄｔｈ", "Kalender", "Kal", "Alpha Beta", "Gamma", "Σίσυφος", "Xcode",
        "Text\u00ADEdit", "Terminal", "Term", "日本語エディタ" };
    std::mt19937 random(23);
    QList<AppEntry> apps;
    for (int i = 0; i < 400; ++i) {
        QStringList own;
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k)
            own << names[int(random() % names.size())] + (random() % 3 == 0 ? QString::number(i % 17) : QString());
        apps << app(i, own);
    }
    AppEntry keyless;
    keyless.entry = makeEntry(QStringLiteral("Ohne"), QStringLiteral("/Applications/ohne.app"));
    apps << keyless;
    return apps;
}

const char* const queries[] = { "", " ", "n", "notes", "NOTES", "  notes pro\n", "pro notes", "pro", "uber", "über mac",
    "strasse", "straße", "cafe creme", "crème", "fullwidth", "ｆｕｌｌ", "kal", "kalender", "alpha gamma", "beta",
    "σίσυφος", "ΣΊΣΥΦΟΣ", "textedit", "text\u00ADedit", "term", "terminal 3", "1", "12", "e", "x y z", "日本",
    "notes 1", "no such app" };

TEST(AppMatchIndex, GivesWhatOnePassOverTheCatalogueGives)
{
    const QList<AppEntry> apps = catalogue();
    for (const char* query : queries)
        EXPECT_EQ(indexed(apps, QString::fromUtf8(query)), scanned(apps, QString::fromUtf8(query))) << query;
}

// The first letter of every search: each letter of the catalogue on its own, in
// both cases, among them letters of most applications and of a few.
TEST(AppMatchIndex, EveryLetterOnItsOwnGivesWhatOnePassGives)
{
    QList<AppEntry> apps = catalogue();
    // A key that is the letter itself ranks first, behind it the keys that begin with it.
    apps << app(900, { "E" }) << app(901, { "Nebel" }) << app(902, { "Editor" });
    QSet<QChar> letters;
    for (const AppEntry& entry : std::as_const(apps))
        for (const QString& key : entry.keys)
            for (QChar c : key)
                letters.insert(c);
    ASSERT_GT(letters.size(), 40);
    for (QChar c : std::as_const(letters))
        for (const QString& query : { QString(c), QString(c).toUpper() })
            EXPECT_EQ(indexed(apps, query), scanned(apps, query)) << query.toStdString();
    EXPECT_EQ(indexed(apps, "e").value(0), "/Applications/900.app");
}

TEST(AppMatchIndex, FollowsAChangedCatalogue)
{
    QList<AppEntry> apps = catalogue();
    ASSERT_EQ(indexed(apps, "neuling"), QStringList {});
    // Changed in place, after it was matched once: the next match sees the change.
    apps[5].keys << QStringLiteral("neuling");
    EXPECT_EQ(indexed(apps, "neuling"), QStringList { apps[5].entry.path });
    apps.removeAt(5);
    EXPECT_EQ(indexed(apps, "neuling"), QStringList {});
    for (const char* query : queries)
        EXPECT_EQ(indexed(apps, QString::fromUtf8(query)), scanned(apps, QString::fromUtf8(query))) << query;

    // Another catalogue in between, then the first one again.
    const QList<AppEntry> other = { app(1, { "Neuling" }) };
    EXPECT_EQ(indexed(other, "neu").size(), 1);
    EXPECT_EQ(indexed(apps, "neu"), scanned(apps, "neu"));
}

// A rebuilt catalogue replaces the one before it: once the new one is matched,
// nothing holds the old entries any more.
TEST(AppMatchIndex, LetsGoOfAReplacedCatalogue)
{
    QList<AppEntry> before = catalogue();
    ASSERT_FALSE(indexed(before, "notes").isEmpty());
    EXPECT_FALSE(before.isDetached()) << "the index holds the catalogue it serves";
    const QList<AppEntry> rebuilt = catalogue();
    ASSERT_EQ(indexed(rebuilt, "notes"), indexed(before, "notes"));
    ASSERT_EQ(indexed(rebuilt, "notes"), scanned(rebuilt, "notes"));
    EXPECT_TRUE(before.isDetached()) << "the replaced catalogue is still held";
}

} // namespace
