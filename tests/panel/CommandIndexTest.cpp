// The command rows come from an index of the plug-in commands; they must be exactly
// the rows that one pass over the whole table gives. The pass is written out here as
// the table's rules state it, and both are asked the same queries.
#include "PanelFixture.h"

#include "base/TextFold.h"
#include "panel/Pages.h"

#include <random>

namespace {

bool containsEvery(const QString& haystack, const QStringList& words, Qt::CaseSensitivity sensitivity)
{
    for (const QString& word : words)
        if (!haystack.contains(word, sensitivity))
            return false;
    return true;
}

// The command rows by one pass over Model::actions(): route, title and score of each.
QStringList scannedRows(const Model& model, const QString& text)
{
    const QString word = trimBlanks(text.toLower());
    const Plugins& registry = plugins();
    QString term = word;
    if (auto fan = Model::fanAlias(word))
        term = *fan;
    else if (registry.commandFor(word))
        term = word;
    else if (auto alias = Commands::aliasOf(word))
        term = *alias;
    const QStringList words = term.split(' ', Qt::SkipEmptyParts);
    const bool quickActions = model.route() == QStringLiteral("Schnellaktionen");
    QStringList foldedWords;
    for (const QString& piece : words)
        foldedWords << foldText(piece);

    struct Scored {
        CommandAction action;
        int score;
    };
    std::vector<Scored> collected;
    for (const CommandAction& action : Model::actions()) {
        const QString& route = action[0];
        int score = 0;
        if (word.isEmpty())
            score = 1;
        else if (route == term)
            score = 6;
        else if (route.startsWith(term))
            score = 5;
        else if (action[2].contains(term, Qt::CaseInsensitive))
            score = 4;
        else if (route.contains(term))
            score = 3;
        else {
            std::optional<QString> keywords;
            if (const PluginInfo* owner = registry.commandFor(route))
                keywords = owner->keywords;
            if (quickActions
                && containsEvery(foldText(route + ' ' + action[2] + ' ' + action[3] + ' ' + keywords.value_or("")),
                    foldedWords, Qt::CaseSensitive))
                score = 2;
            if (score == 0 && keywords && !keywords->isEmpty() && containsEvery(*keywords, words, Qt::CaseInsensitive))
                score = 2;
        }
        if (score == 0)
            continue;
        collected.push_back({ action, score });
        if (word.isEmpty() && !quickActions && collected.size() == 80)
            break;
    }
    if (!word.isEmpty())
        std::stable_sort(
            collected.begin(), collected.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (!quickActions && collected.size() > 80)
        collected.resize(80);
    QStringList rows;
    for (const Scored& item : collected)
        rows << "/" + item.action[0] + " " + item.action[2];
    return rows;
}

QStringList indexedRows(const Model& model, const QString& text)
{
    QStringList rows;
    for (const Row& row : model.commandRows(text))
        rows << row.tag + " " + row.title;
    return rows;
}

class CommandIndex : public PanelTest {
protected:
    CommandIndex()
    {
        TestRegistry::firstParty();
        // Names that fold (capitals, umlauts, the sharp s, a ligature, full-width
        // letters, a letter outside the basic plane), titles shared by several
        // commands (ties), routes that begin or contain each other, a plug-in
        // command that is itself a search word of another route, and keywords.
        // Names with the separator of titles in them or at their end; keywords
        // whose folding joins characters (Hangul jamo, a combining mark that is no
        // diacritic); commands named like built-in routes, whose routes are
        // prefixed with the plug-in's id.
        const QStringList names = { "Übersetzer", "Straße", "Wörterbuch", "Notizen", "MEMO", "Café", "\uFB01le",
            "\uFF37\uFF45\uFF52\uFF4B", "Kalender", "Zähler", "Deseret \U00010400", "Werkzeug", "Werkzeug", "wm",
            "Fenster", "Σίσυφος", "İstanbul", "Werk · zeug", "Ende ·", "Ende", "p0" };
        const QStringList keywordSets = { "", "notizen memo liste", "Ärger über Größe", "\U00010428 deseret",
            "fenster wm tiling", "ΣΊΣΥΦΟΣ", "\u1100\u1161 hangul", "\u0915\u093C nukta", "e\u0301cole" };
        std::mt19937 random(19);
        for (int i = 0; i < 240; ++i) {
            const QString name = names[int(random() % names.size())];
            QStringList commands;
            const int count = 1 + int(random() % 3);
            for (int c = 0; c < count; ++c) {
                static const QStringList words = { "wm", "wmx", "awm", "kal", "kalender", "ki", "notiz", "memo",
                    "ueber", "strasse", "cmd", "werk", "fenster" };
                commands << words[int(random() % words.size())] + QString::number(i) + QString(c ? "x" : "");
            }
            if (i == 7)
                commands = { "ki" }; // a plug-in command that is also a search word of "chat"
            if (i == 9)
                commands = { "wm" };
            if (i % 23 == 4)
                commands << "chat"
                         << "files"; // prefixed: "p004:chat"
            if (i % 31 == 5)
                commands = { "start" };
            const QString keywords = keywordSets[int(random() % keywordSets.size())];
            PluginInfo info = TestRegistry::plugin(QStringLiteral("p%1").arg(i, 3, 10, QChar('0')), commands, 0,
                keywords.isEmpty() ? std::nullopt : std::optional<QString>(keywords));
            info.name = name;
            TestRegistry::activate(info);
        }
    }

    void expectSameRows(const char* when)
    {
        const char* const queries[] = { "", "a", "w", "wm", " WM\t", "wmx", "ki", "fragen", "putzen", "keyboard",
            "über", "ÜBER", "straße", "strasse", "ss", "memo liste", "liste memo", "notiz", "é", "cafe", "café",
            "\U00010400", "\U00010428", "deseret", "fan", "lüfter", "x", "zz", "cmd", "p001", "ｗｅｒｋ", "werk",
            "werkzeug", "a b c", "e", "en", "σίσυφος", "ΣΊΣΥΦΟΣ", "i̇stanbul", "istanbul", "fenster wm", "1", "12",
            // across the colon of prefixed routes and the dot of titles
            ":", ":c", "p004:", "p004:ch", "004:chat", "4:c", "p0", "p004:chat", "p027:files", "4:", "p00", "·", "· w",
            "g · k", "zeug · wm", "werk · zeug · wm", "ende ·", "· ·", "e · c", "r ·",
            // what folding joins, and diacritics
            "\u1100", "\u1161", "\u1100\u1161", "\u0915", "\u093C", "ecole", "école", "e\u0301", "\u0301" };
        for (const QString& page : { QString(), QStringLiteral("Schnellaktionen") }) {
            m().reset(page, false, std::nullopt);
            for (const char* query : queries) {
                const QString text = QString::fromUtf8(query);
                EXPECT_EQ(indexedRows(m(), text), scannedRows(m(), text))
                    << when << ", page \"" << page.toStdString() << "\", query \"" << query << "\"";
            }
        }
    }
};

TEST_F(CommandIndex, GivesTheRowsOfOnePassOverTheTable)
{
    expectSameRows("as built");
}

TEST_F(CommandIndex, FollowsEveryChangeOfTheRegistry)
{
    expectSameRows("before");
    // New keywords, a command gone, one more: the index is built again.
    editRegistry([](Plugins::Tables& tables) {
        for (PluginInfo& info : tables.commands)
            if (info.id == "p010")
                info.keywords = QStringLiteral("ganz neue wörter");
    });
    EXPECT_EQ(indexedRows(m(), "wörter"), scannedRows(m(), "wörter"));
    EXPECT_FALSE(indexedRows(m(), "neue wörter").isEmpty());
    TestRegistry::deactivate("p009");
    TestRegistry::activate(TestRegistry::plugin("spät", { "wmneu" }));
    expectSameRows("after");
    TestRegistry::clear();
    EXPECT_EQ(indexedRows(m(), "wm"), scannedRows(m(), "wm"));
}

// A catalogue too large to index at once is indexed off the main thread: until it
// is in its commands are not offered, then the model says so and they are.
TEST_F(CommandIndex, ManyCommandsAreIndexedOffTheMainThread)
{
    Plugins::Tables tables = plugins().tablesForTesting();
    QString keywords;
    for (int w = 0; keywords.size() < 400; ++w)
        keywords += QStringLiteral("wort%1 ").arg(w);
    for (int i = 0; i < 3000; ++i) {
        PluginInfo info = TestRegistry::plugin(QStringLiteral("viele%1").arg(i),
            { QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i) }, 2, keywords + QString::number(i));
        tables.active.insert(info.id, info);
        for (const QString& command : info.commands) {
            tables.commands.insert(command, info);
            tables.actions.append({ command, "puzzlepiece.extension", info.name + " · " + command, "Lokales Plugin" });
        }
    }
    plugins().setTablesForTesting(std::move(tables));
    int announced = 0;
    QObject::connect(&m(), &Model::changed, &m(), [&announced] { ++announced; });

    const QStringList before = indexedRows(m(), "wort3");
    EXPECT_FALSE(m().commandsIndexed());
    for (const QString& row : before)
        EXPECT_FALSE(row.startsWith("/a") || row.startsWith("/b"))
            << "offered before it is indexed: " << row.toStdString();
    ASSERT_TRUE(waitUntil([&] { return m().commandsIndexed(); }, 60));
    EXPECT_GT(announced, 0) << "the model did not say that the commands came";
    for (const char* query : { "wort3", "a12", "wort1 2999", "viele29", "· b" })
        EXPECT_EQ(indexedRows(m(), query), scannedRows(m(), query)) << query;
}

} // namespace
