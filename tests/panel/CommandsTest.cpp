/*
 * Checks which command rows the panel offers and in what order, as plug-ins come and go. Each test
 * sets up the registry first, then reads Model::actions() for the whole table or commandRows() for
 * the rows that match a query. Two helpers reduce both results to bare routes, so one expected
 * list can serve either. The page chosen with reset() matters too: "Schnellaktionen" matches more
 * text and has no cap of 80 rows.
 */
#include "PanelFixture.h"

namespace {

class Commands : public PanelTest {
protected:
    static QStringList routesOf(const QList<CommandAction>& table)
    {
        QStringList list;
        for (const auto& row : table)
            list << row[0];
        return list;
    }
    // Row tags carry a leading slash that table routes lack. Dropping it turns "/jobs" into
    // "jobs", so both overloads give comparable lists.
    static QStringList routesOf(const QList<Row>& rows)
    {
        QStringList list;
        for (const auto& row : rows)
            list << row.tag.mid(1);
        return list;
    }
    // The 21 built-in routes in table order, as they stand with dock, slack and quarn all active.
    // Tests compare against this order, so a new built-in route has to be entered at its place in
    // the table.
    static const QStringList& allBase()
    {
        static const QStringList list{"chat",  "ask",  "kontingent", "track", "generate", "skills",   "slack",
                                      "agents", "jobs", "calendar",  "join",  "github",   "pr",       "files",
                                      "start", "apps", "library",    "dock",  "store",    "plugins", "settings"};
        return list;
    }
    // Takes the list by value, so removing routes leaves the shared list of allBase() untouched.
    static QStringList without(QStringList list, const QStringList& gone)
    {
        for (const auto& route : gone)
            list.removeAll(route);
        return list;
    }
};

TEST_F(Commands, TableFollowsTheFirstPartyPlugins)
{
    struct Case {
        QStringList active;
        QStringList routes;
        bool quarnWording;
    };
    // Each absent plug-in takes one route with it: dock takes "dock", slack takes "slack", and
    // quarn takes "agents". With none active, 21 - 3 = 18 routes remain. The wording of "ask" and
    // "kontingent" depends on quarn alone.
    const Case cases[] = {
        {{"dock", "slack", "quarn"}, allBase(), true},
        {{"dock", "slack"}, without(allBase(), {"agents"}), false},
        {{"dock", "quarn"}, without(allBase(), {"slack"}), true},
        {{"slack", "quarn"}, without(allBase(), {"dock"}), true},
        {{}, without(allBase(), {"slack", "agents", "dock"}), false},
    };
    for (const auto& c : cases) {
        // Without this, plug-ins from the previous case would stay active and their routes would
        // still be listed.
        TestRegistry::clear();
        TestRegistry::firstParty(c.active);
        const QList<CommandAction> table = Model::actions();
        EXPECT_EQ(routesOf(table), c.routes) << c.active.join(",").toStdString();
        for (const auto& row : table) {
            if (row[0] == "ask") {
                const CommandAction expected = c.quarnWording
                                                   ? CommandAction{"ask", "bubble.left.and.bubble.right", "KI fragen",
                                                                   "CLI-Profil oder Quarn-Chat auswählen"}
                                                   : CommandAction{"ask", "terminal", "KI fragen", "CLI-Profil auswählen"};
                EXPECT_EQ(row, expected);
            }
            if (row[0] == "kontingent") {
                EXPECT_EQ(row[2], "Kontingente");
                EXPECT_EQ(row[3], c.quarnWording ? "Claude und Codex · Rest und Rücksetzung"
                                                 : "Claude · Rest und Rücksetzung");
            }
        }
    }
    TestRegistry::clear();
    TestRegistry::firstParty();
    EXPECT_EQ(Model::actions(), Model::baseActions()) << "all three on: the built-in rows unchanged";
}

TEST_F(Commands, PluginRowsFollowTheBuiltInOnes)
{
    // No first-party plug-in is active here, so the built-in rows fill indexes 0 to 17 and plug-in
    // rows begin at 18. "chat" is already a built-in route and gets the plug-in's id as a prefix,
    // while "notiz" is free and stays as it is. The title keeps the plain command name in both
    // cases.
    TestRegistry::activate(TestRegistry::plugin("eigen", {"chat", "notiz"}));
    const QStringList routes = routesOf(Model::actions());
    EXPECT_EQ(routes.mid(18), (QStringList{"eigen:chat", "notiz"}));
    EXPECT_EQ(Model::actions().at(18)[2], "Eigen · chat");

    // Switching it off changes the next read without any other call.
    TestRegistry::deactivate("eigen");
    EXPECT_EQ(Model::actions().size(), 18);
}

struct Scored {
    const char* query;
    QStringList expectedFirst;   // the leading routes, in order
};

TEST_F(Commands, ScoringAndAliases)
{
    TestRegistry::firstParty();
    TestRegistry::activate(TestRegistry::plugin("tiling", {"wm"}));
    TestRegistry::activate(TestRegistry::plugin("wmextra", {"wmx"}));
    TestRegistry::activate(TestRegistry::plugin("cleaner", {"clean"}));
    TestRegistry::activate(TestRegistry::plugin("fans", {"fan"}));
    const Scored cases[] = {
        {"wm", {"wm", "wmx"}},
        {"keyboard", {"clean"}},
        {"tastatur", {"clean"}},
        {"putzen", {"clean"}},
        {"reinigen", {"clean"}},
        {"chats", {"agents"}},
        {"kontigent", {"kontingent"}},
        {"quota", {"kontingent"}},
        {"ki", {"chat"}},
        {"fragen", {"chat"}},
        {"  KEYBOARD\t", {"clean"}},
        {"lüfter", {"fan"}},
        {"luefter", {"fan"}},
        {"programme", {"start"}},
    };
    for (const auto& c : cases) {
        // Only the leading routes are compared, since lower scores may follow. For "wm" the exact
        // route comes before "wmx", which merely begins with it. "  KEYBOARD\t" is trimmed and
        // lowercased before the alias lookup, so it leads to "clean" as well.
        const QStringList routes = routesOf(m().commandRows(c.query));
        EXPECT_EQ(routes.mid(0, c.expectedFirst.size()), c.expectedFirst) << c.query;
    }
}

TEST_F(Commands, ScoreOrderIsStable)
{
    TestRegistry::firstParty();
    // Every row with the same score keeps the table order: the routes that begin
    // with "s" all score 5.
    const QList<Row> rows = m().commandRows("s");
    QStringList prefixed;
    for (const auto& route : routesOf(rows))
        if (route.startsWith("s"))
            prefixed << route;
    EXPECT_EQ(prefixed, (QStringList{"skills", "slack", "start", "store", "settings"}));
    EXPECT_EQ(routesOf(rows).mid(0, 5), prefixed) << "score 5 before any lower score";
}

TEST_F(Commands, TheWholeWinningOrder)
{
    TestRegistry::firstParty();
    TestRegistry::activate(TestRegistry::plugin("tiling", {"wm", "fenster"}));
    TestRegistry::activate(TestRegistry::plugin("wmore", {"wmore"}));
    PluginInfo titled = TestRegistry::plugin("layout", {"layout"});
    // The name becomes the start of the row's title. That gives "wm" a title match, although the
    // route "layout" doesn't contain it.
    titled.name = "Swm Layout";
    TestRegistry::activate(titled);
    TestRegistry::activate(TestRegistry::plugin("xwmy", {"xwmy"}));
    TestRegistry::activate(TestRegistry::plugin("words", {"worte"}, 0, QString("fenster wm kacheln")));
    // 6: route "wm"; 5: route begins ("wmore"); 4: title contains ("Swm Layout");
    // 3: route contains ("xwmy"); 2: keywords ("worte"). "fenster" does not match.
    EXPECT_EQ(routesOf(m().commandRows("wm")), (QStringList{"wm", "wmore", "layout", "xwmy", "worte"}));
}

TEST_F(Commands, APluginCommandWinsOverAnAlias)
{
    // A word that is itself an active command is looked up before the aliases. While "uhr" is on,
    // "zeit" finds its own route; once it is off, the same word falls back to the alias for
    // "track".
    TestRegistry::firstParty();
    TestRegistry::activate(TestRegistry::plugin("uhr", {"zeit"}));
    EXPECT_EQ(routesOf(m().commandRows("zeit")).first(), "zeit");
    TestRegistry::deactivate("uhr");
    EXPECT_EQ(routesOf(m().commandRows("zeit")).first(), "track");
}

TEST_F(Commands, KeywordsScoreTwo)
{
    TestRegistry::firstParty();
    TestRegistry::activate(TestRegistry::plugin("notes", {"notiz"}, 0, QString("Memo Gedanken aufschreiben")));
    struct Case {
        const char* query;
        bool listed;
    };
    // The query is split at spaces, and every word must occur somewhere in the keywords, whatever
    // its case. "memo fehlt" finds the first word but not the second, so the row is dropped.
    const Case cases[] = {
        {"memo", true},
        {"MEMO", true},
        {"aufschreiben memo", true},   // each word alone, in any order
        {"memo fehlt", false},
        {"gedanken aufschreiben", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routesOf(m().commandRows(c.query)).contains("notiz"), c.listed) << c.query;
}

TEST_F(Commands, QuickActionPageMatchesTitleAndSubtitleWords)
{
    TestRegistry::firstParty();
    // "Zeiterfassung" (title) and "Fenster" (subtitle "Timer starten oder Fenster auswählen").
    EXPECT_FALSE(routesOf(m().commandRows("zeiterfassung fenster")).contains("track"));
    m().reset("Schnellaktionen", true, std::nullopt);
    // On this page the words are sought in route, title, subtitle and keywords taken together, so
    // one may come from the title and the other from the subtitle. Elsewhere separate words are
    // matched against keywords alone, which the "track" row doesn't have.
    EXPECT_EQ(routesOf(m().commandRows("zeiterfassung fenster")), QStringList{"track"});
    // Diacritics and case are ignored on that page.
    EXPECT_EQ(routesOf(m().commandRows("rucksetzung claude")), QStringList{"kontingent"});
}

TEST_F(Commands, TheCapOfEighty)
{
    TestRegistry::firstParty();
    // 200 commands join the 21 built-in ones, 221 rows in total. An empty query therefore shows
    // the 21 built-in rows and the first 59 plug-in rows before the cap cuts in. "cmd" begins all
    // 200 plug-in routes, so they tie and keep table order with "cmd0" in front.
    for (int i = 0; i < 200; ++i)
        TestRegistry::activate(TestRegistry::plugin(QString("p%1").arg(i, 3, 10, QChar('0')), {QString("cmd%1").arg(i)}));

    const QList<Row> empty = m().commandRows("");
    ASSERT_EQ(empty.size(), 80);
    EXPECT_EQ(routesOf(empty).mid(0, 21), allBase()) << "table order";
    EXPECT_EQ(m().commandRows("cmd").size(), 80);
    EXPECT_EQ(routesOf(m().commandRows("cmd")).first(), "cmd0");

    m().reset("Schnellaktionen", true, std::nullopt);
    // The quick action page lifts the cap: 21 + 200 rows for an empty query, and all 200 for
    // "cmd".
    EXPECT_EQ(m().commandRows("").size(), 221);
    EXPECT_EQ(m().commandRows("cmd").size(), 200);
}

TEST_F(Commands, RowsRunTheirRoute)
{
    TestRegistry::firstParty();
    // The query equals the route, the highest score, so the wanted row is the first one.
    const QList<Row> rows = m().commandRows("jobs");
    ASSERT_FALSE(rows.isEmpty());
    const Row& row = rows.first();
    EXPECT_EQ(row.icon, "tray.full");
    EXPECT_EQ(row.title, "Aufträge");
    EXPECT_EQ(row.sub, "Ergebnisse dieser Sitzung");
    EXPECT_EQ(row.tag, "/jobs");
    EXPECT_FALSE(row.path);
    EXPECT_EQ(row.level, 0);
    // Running the row changes the model's route within the call, so it can be read without
    // waiting.
    row.run();
    EXPECT_EQ(m().route(), "jobs");
}

TEST_F(Commands, NothingMatches)
{
    TestRegistry::firstParty();
    EXPECT_TRUE(m().commandRows("qqqq").isEmpty());
    TestRegistry::clear();
    // An empty query lists the table instead of matching nothing. With the registry cleared, that
    // leaves the 18 rows that need no plug-in.
    EXPECT_EQ(m().commandRows("").size(), 18);
}

} // namespace
