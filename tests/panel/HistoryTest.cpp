#include "PanelFixture.h"

#include "agents/ConversationBook.h"
#include "slack/SlackConnection.h"

namespace {

class History : public PanelTest {
protected:
    QStringList routes()
    {
        QStringList list;
        for (const auto& page : m().history())
            list << page.route;
        return list;
    }
};

TEST_F(History, WhatIsRemembered)
{
    struct Case {
        const char* name;
        std::function<void()> leave; // runs on a fresh model, then opens "jobs"
        QStringList history;
    };
    const Case cases[] = {
        { "the home view is never remembered", [] {}, {} },
        { "a search on the start page is", [this] { m().query = QString("abc"); }, { "" } },
        { "a filtered start page is", [this] { m().filter = QString("Apps"); }, { "" } },
        { "the same route twice adds nothing", [this] { m().go("jobs"); }, {} },
        { "the input page is skipped", [this] { m().reset("Eingabe", true, std::nullopt); }, {} },
        { "the Slack set-up is skipped", [this] { m().reset("slackSetup", true, std::nullopt); }, {} },
        { "a loading page is skipped",
            [this] {
                m().go("skills");
                m().loading = true;
            },
            {} },
        { "a plain page is", [this] { m().go("skills"); }, { "skills" } },
        { "opening from the input page adds nothing beyond what came before",
            [this] {
                m().go("skills");
                m().reset("Eingabe", true, std::nullopt);
            },
            { "skills" } },
    };
    for (const auto& c : cases) {
        model = std::make_unique<Model>();
        c.leave();
        m().go("jobs");
        EXPECT_EQ(routes(), c.history) << c.name;
    }
}

TEST_F(History, TheSeventeenthPagePushesOutTheOldest)
{
    for (int i = 0; i <= 17; ++i)
        m().go(QString("p%1").arg(i));
    QStringList expected;
    for (int i = 1; i <= 16; ++i)
        expected << QString("p%1").arg(i);
    EXPECT_EQ(routes(), expected);
}

TEST_F(History, SnapshotCopiesThePage)
{
    TestRegistry::activate(TestRegistry::plugin("palette", { "farben" }));
    m().go("farben");
    m().query = QString("kern");
    m().filter = QString("Apps");
    m().selected = 2;
    m().pageTitle = "Titel";
    m().pageParam = "param";
    m().prompt = QString("Frage");
    m().error = "kaputt";
    m().data = { Record { "a", "b", "c", "d", std::nullopt } };
    m().draft = QString("nicht gemerkt");
    m().reset("jobs", true, QString("q1|codex|/p"));

    ASSERT_EQ(m().history->size(), 1);
    const NavigationPage& page = m().history->first();
    EXPECT_EQ(page.route, "farben");
    EXPECT_EQ(page.label, "Titel");
    EXPECT_EQ(page.query, "kern");
    EXPECT_EQ(page.filter, "Apps");
    EXPECT_EQ(page.selected, 2);
    EXPECT_EQ(page.agent, "q1|codex|/p");
    EXPECT_EQ(page.title, "Titel");
    EXPECT_EQ(page.parameter, "param");
    EXPECT_EQ(page.prompt, "Frage");
    EXPECT_EQ(page.error, "kaputt");
    EXPECT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.tool, "farben");
    EXPECT_EQ(page.toolRevision, "rev-palette");
    EXPECT_EQ(page.owner, "palette");
    EXPECT_FALSE(page.tab);
    EXPECT_FALSE(page.conversation);
    EXPECT_FALSE(page.id.isNull());
}

TEST_F(History, PageAvailability)
{
    TestRegistry::firstParty({ "dock" });
    TestRegistry::activate(TestRegistry::plugin("notes", { "notiz" }));
    const QUuid kept = m().conversations->start("Bleibt", "codex").id;

    struct Case {
        const char* name;
        std::function<void(NavigationPage&)> shape;
        bool available;
    };
    const Case cases[] = {
        { "a plain page", [](NavigationPage&) {}, true },
        { "owner active", [](NavigationPage& p) { p.owner = "dock"; }, true },
        { "owner switched off", [](NavigationPage& p) { p.owner = "slack"; }, false },
        { "tool of the same revision",
            [](NavigationPage& p) {
                p.tool = "notiz";
                p.toolRevision = "rev-notes";
            },
            true },
        { "tool whose plug-in changed",
            [](NavigationPage& p) {
                p.tool = "notiz";
                p.toolRevision = "rev-alt";
            },
            false },
        { "tool of a plug-in without a remembered revision", [](NavigationPage& p) { p.tool = "notiz"; }, false },
        { "tool that is no plug-in command", [](NavigationPage& p) { p.tool = "wach"; }, true },
        { "tool that disappeared",
            [](NavigationPage& p) {
                p.tool = "weg";
                p.toolRevision = "rev-weg";
            },
            false },
        { "conversation still listed", [kept](NavigationPage& p) { p.conversation = kept; }, true },
        { "conversation deleted", [](NavigationPage& p) { p.conversation = QUuid::createUuid(); }, false },
    };
    for (const auto& c : cases) {
        NavigationPage page;
        page.id = QUuid::createUuid();
        page.route = "x";
        c.shape(page);
        EXPECT_EQ(page.available(m()), c.available) << c.name;
    }
}

TEST_F(History, BackRestoresThePage)
{
    m().go("skills");
    m().query = QString("rev");
    m().selected = 3;
    m().go("jobs");
    m().query = QString("neu");
    m().back();
    EXPECT_EQ(m().route(), "skills");
    EXPECT_EQ(m().query(), "rev");
    EXPECT_EQ(m().selected(), 3);
    EXPECT_TRUE(m().history->isEmpty());
}

TEST_F(History, BackKeepsSettingsTabAndResultText)
{
    m().go("settings");
    m().preferencesTab = QString("Kalender");
    m().go("jobs");
    m().preferencesTab = QString("Allgemein");
    m().back();
    EXPECT_EQ(m().route(), "settings");
    EXPECT_EQ(m().preferencesTab(), "Kalender");

    m().reset("Ergebnis", true, std::nullopt);
    m().prompt = QString("Auftrag");
    m().message = QString("Die Ausgabe");
    m().go("jobs");
    m().message = QString();
    m().back();
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().message(), "Die Ausgabe");
    EXPECT_EQ(m().prompt(), "Auftrag");
}

TEST_F(History, BackOnlyClosesTheSheetOrTheThread)
{
    TestRegistry::firstParty();
    m().go("skills");
    m().go("jobs");
    m().actionOpen = true;
    m().back();
    EXPECT_FALSE(m().actionOpen());
    EXPECT_EQ(m().route(), "jobs");

    m().reset("slackRoom", true, std::nullopt);
    m().slack->inbox->threadID = QString("1700.1");
    m().back();
    EXPECT_EQ(m().route(), "slackRoom");
    EXPECT_FALSE(m().slack->inbox->threadID());
    m().back();
    EXPECT_EQ(m().route(), "jobs");
}

TEST_F(History, BackOnAnEmptyHistoryGoesHome)
{
    m().go("jobs");
    m().history = {};
    m().query = QString("x");
    m().filter = QString("Apps");
    m().selected = 2;
    m().back();
    EXPECT_TRUE(m().homeView());
    EXPECT_EQ(m().selected(), 0);
}

TEST_F(History, BackSkipsPagesOfASwitchedOffPlugin)
{
    TestRegistry::firstParty();
    m().go("skills");
    m().go("agents");
    Conversation& bound = m().conversations->start("Terminal", "codex");
    bound.agentID = "q1|codex|/p";
    m().reset("Chat", true, std::nullopt);
    m().go("jobs");
    ASSERT_EQ(routes(), (QStringList { "skills", "agents", "Chat" }));
    EXPECT_EQ(m().history->at(1).owner, "quarn");
    EXPECT_EQ(m().history->at(2).owner, "quarn");

    TestRegistry::deactivate("quarn");
    m().back();
    EXPECT_EQ(m().route(), "skills");
}

TEST_F(History, BackSelectsTheRememberedAgentRow)
{
    TestRegistry::firstParty();
    Chat first = session("q1", "codex", "/a");
    Chat second = session("q2", "claude", "/b");
    m().go("agents");
    m().chats = QList<Chat> { first, second };
    m().chat(second); // opens the session's conversation, leaving "agents" with the agent
    EXPECT_EQ(m().route(), "Chat");
    m().back();
    EXPECT_EQ(m().route(), "agents");
    EXPECT_EQ(m().selected(), 1);

    // The row is gone: the stored index, clamped to the list.
    m().selected = 1;
    m().chat(second);
    m().chats = QList<Chat> { first };
    m().back();
    EXPECT_EQ(m().selected(), 0);
}

TEST_F(History, ReturnTo)
{
    for (const char* route : { "a", "b", "c", "d" })
        m().go(route);
    ASSERT_EQ(routes(), (QStringList { "a", "b", "c" }));
    const QUuid b = m().history->at(1).id;

    const QString before = m().route();
    m().returnTo(QUuid::createUuid());
    EXPECT_EQ(routes(), (QStringList { "a", "b", "c" })) << "an unknown id changes nothing";
    EXPECT_EQ(m().route(), before);

    m().returnTo(b);
    EXPECT_EQ(m().route(), "b");
    EXPECT_EQ(routes(), QStringList { "a" });
}

TEST_F(History, ResetClearsThePageState)
{
    m().go("jobs");
    m().activeTool = "x";
    m().toolFile = QUrl::fromLocalFile("/tmp/a");
    m().pageTitle = "T";
    m().pageParam = "P";
    m().imageProfile = Record { "p", "", "codex", "", std::nullopt };
    m().preview = QString("text");
    m().notice = QString("n");
    m().loading = true;
    m().error = "e";
    m().data = { Record {} };
    m().submit = [](const QString&) {};
    m().draft = QString("d");
    m().settingsError = QString("s");
    m().currentChat = session("q");
    m().actionOpen = true;
    m().detail = QString("kept");
    const QUuid old = m().generation;

    m().reset("skills", false, std::nullopt);

    EXPECT_NE(m().generation, old);
    EXPECT_FALSE(m().activeTool);
    EXPECT_FALSE(m().toolFile);
    EXPECT_TRUE(m().pageTitle.isEmpty());
    EXPECT_TRUE(m().pageParam.isEmpty());
    EXPECT_FALSE(m().imageProfile());
    EXPECT_TRUE(m().preview().isEmpty());
    EXPECT_TRUE(m().notice().isEmpty());
    EXPECT_FALSE(m().loading());
    EXPECT_TRUE(m().error.isEmpty());
    EXPECT_TRUE(m().data.isEmpty());
    EXPECT_FALSE(m().submit);
    EXPECT_TRUE(m().draft().isEmpty());
    EXPECT_TRUE(m().settingsError().isEmpty());
    EXPECT_FALSE(m().currentChat);
    EXPECT_FALSE(m().actionOpen());
    EXPECT_EQ(m().detail(), "kept");
    EXPECT_EQ(m().filter(), "Alles");
    EXPECT_EQ(shell.calls.last(), "focus");
}

} // namespace
