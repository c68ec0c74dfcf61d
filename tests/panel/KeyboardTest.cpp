#include "PanelFixture.h"
#include "platform/sim/SimWorkspace.h"

#include "agents/ConversationBook.h"
#include "panel/PanelKey.h"
#include "slack/SlackConnection.h"
#include "tools/Tracker.h"

#include <QKeyEvent>

namespace {

using K = PanelKey;

class Keyboard : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::firstParty();
        TestRegistry::activate(TestRegistry::plugin("tiling", { "wm" }));
    }
    bool press(int code, bool command = false, bool repeat = false)
    {
        PanelKey key;
        key.code = code;
        key.command = command;
        key.repeat = repeat;
        return m().key(key);
    }
    // A page of three rows that count how often they ran; the second has a path.
    void threeRows()
    {
        m().reset("files", false, std::nullopt);
        m().results
            = QList<Entry> { makeEntry("eins", "/p/eins"), makeEntry("zwei", "/p/zwei"), makeEntry("drei", "/p/drei") };
    }
};

TEST_F(Keyboard, MovingTheSelectionWraps)
{
    threeRows();
    struct Case {
        int selected;
        int key;
        int after;
    };
    const Case cases[] = {
        { 0, K::Down, 1 },
        { 2, K::Down, 0 },
        { 0, K::Up, 2 },
        { 1, K::Up, 0 },
        // The list shrank below the selection.
        { 7, K::Down, 0 },
        { 7, K::Up, 1 },
    };
    for (const auto& c : cases) {
        m().selected = c.selected;
        EXPECT_TRUE(press(c.key));
        EXPECT_EQ(m().selected(), c.after) << c.selected << " " << c.key;
        m().selected = c.selected;
        EXPECT_TRUE(press(c.key, true)) << "with Command too";
        EXPECT_EQ(m().selected(), c.after);
    }
    m().results = QList<Entry> {};
    EXPECT_FALSE(press(K::Down)) << "no rows: the key passes on";
}

TEST_F(Keyboard, ReturnRunsOrRevealsTheRow)
{
    threeRows();
    m().selected = 1;
    EXPECT_TRUE(press(K::Return));
    EXPECT_EQ(workspaceCalls(), QStringList { "openFile /p/zwei" });
    simWorkspace().clearCalls();
    shell.calls.clear();
    EXPECT_TRUE(press(K::Return, true));
    EXPECT_EQ(workspaceCalls(), QStringList { "reveal /p/zwei" });
    EXPECT_EQ(shell.calls, QStringList { "hide" });

    // Command-Return on a row without a path runs it.
    m().reset("", true, std::nullopt);
    m().query = QString("/jobs");
    EXPECT_TRUE(press(K::Return, true));
    EXPECT_EQ(m().route(), "jobs");
}

TEST_F(Keyboard, TrackOnTheStartPage)
{
    for (const char* query : { "/track", "/TRACK" }) {
        m().reset("", true, std::nullopt);
        m().tracker->start.reset();
        m().query = QString(query);
        shell.calls.clear();
        EXPECT_TRUE(press(K::Return));
        EXPECT_TRUE(m().tracker->start.has_value()) << query;
        EXPECT_TRUE(m().homeView());
        EXPECT_TRUE(shell.calls.contains("hide"));
    }
    // Already timing: Return runs the selected row (the "track" command).
    m().reset("", true, std::nullopt);
    m().query = QString("/track");
    EXPECT_TRUE(press(K::Return));
    EXPECT_EQ(m().route(), "track");
}

TEST_F(Keyboard, Space)
{
    m().profiles
        = { Record { "Codex", "", "codex", "", std::nullopt }, Record { "Claude", "", "claude", "", std::nullopt } };
    struct Case {
        const char* name;
        const char* route;
        const char* query;
        bool handled;
        const char* routeAfter;
    };
    const Case cases[] = {
        { "a command runs", "", "/wm", true, "wm" },
        { "after an argument the blank is typed", "", "/track bericht", false, "" },
        { "plain text types the blank", "", "wm", false, "" },
        { "ask with two letters that begin the row", "ask", "Co", true, "Chat" },
        { "ask with one letter", "ask", "C", false, "ask" },
        { "ask with a single row", "ask", "lau", true, "Chat" },
        { "ask with two letters that begin no row", "ask", "xy", false, "ask" },
        { "generate with a query", "generate", "nano", true, "Eingabe" },
        { "generate without a query", "generate", "", false, "generate" },
    };
    for (const auto& c : cases) {
        m().reset(c.route, true, std::nullopt);
        m().query = QString(c.query);
        EXPECT_EQ(press(K::Space), c.handled) << c.name;
        EXPECT_EQ(m().route(), c.routeAfter) << c.name;
    }
}

TEST_F(Keyboard, EscapeGoesBackThenCloses)
{
    m().query = QString("text");
    EXPECT_TRUE(press(K::Escape));
    EXPECT_TRUE(m().homeView()) << "back clears the query";
    EXPECT_FALSE(shell.calls.contains("hide"));
    EXPECT_TRUE(press(K::Escape));
    EXPECT_TRUE(shell.calls.contains("hide"));

    m().go("jobs");
    m().go("settings");
    EXPECT_TRUE(press(K::Escape));
    EXPECT_EQ(m().route(), "jobs");
    m().go("settings");
    EXPECT_TRUE(press(K::BracketLeft, true));
    EXPECT_EQ(m().route(), "jobs");
    EXPECT_TRUE(press(K::BracketLeft, true));
    EXPECT_TRUE(m().homeView());
}

TEST_F(Keyboard, DeleteAndCommandKeys)
{
    struct Case {
        const char* name;
        const char* route;
        const char* query;
        int key;
        bool command;
        bool handled;
        const char* routeAfter;
    };
    const Case cases[] = {
        { "delete in a query", "jobs", "ab", K::Delete, false, false, "jobs" },
        { "delete on an empty start page", "", "", K::Delete, false, false, "" },
        { "delete on an empty page goes back", "jobs", "", K::Delete, false, true, "skills" },
        { "command-delete too", "jobs", "", K::Delete, true, true, "skills" },
        { "command-comma opens the settings", "jobs", "", K::Comma, true, true, "settings" },
        { "command-comma on the settings page passes on", "settings", "", K::Comma, true, false, "settings" },
        { "a letter passes on", "jobs", "", K::Other, false, false, "jobs" },
        { "command and a letter passes on", "jobs", "", K::Other, true, false, "jobs" },
        { "a key on a special page passes on", "Ergebnis", "", K::Down, false, false, "Ergebnis" },
        { "return on the input page without command passes on", "Eingabe", "", K::Return, false, false, "Eingabe" },
    };
    for (const auto& c : cases) {
        m().reset("", true, std::nullopt);
        m().go("skills");
        m().reset(c.route, true, std::nullopt);
        m().query = QString(c.query);
        EXPECT_EQ(press(c.key, c.command), c.handled) << c.name;
        EXPECT_EQ(m().route(), c.routeAfter) << c.name;
    }
}

TEST_F(Keyboard, CommandR)
{
    m().go("jobs");
    const QUuid before = m().generation;
    EXPECT_TRUE(press(K::R, true));
    EXPECT_EQ(m().route(), "jobs");
    EXPECT_NE(m().generation, before) << "the page opens afresh";

    m().reset("", true, std::nullopt);
    EXPECT_TRUE(press(K::R, true));
    EXPECT_TRUE(m().scanning()) << "the start page rebuilds the index";
    ASSERT_TRUE(waitUntil([&] { return !m().scanning(); }, 30));

    m().go("generate");
    m().imageProfile = Record { "Codex", "", "codex", "", std::nullopt };
    serviceCalls.listen();
    EXPECT_TRUE(press(K::R, true));
    EXPECT_EQ(serviceCalls.take().filter("chooseModel"), QStringList { "Model.chooseModel codex" });

    m().slack->inbox->lastDirectory = env.clock().now();
    m().go("slack");
    slackLoads().clear();
    EXPECT_TRUE(press(K::R, true));
    EXPECT_EQ(m().slack->inbox->lastDirectory, SlackInbox::distantPast) << "the directory loads again";
    EXPECT_EQ(slackLoads().size(), 1);
}

TEST_F(Keyboard, ActionSheet)
{
    threeRows();
    EXPECT_TRUE(press(K::K, true));
    EXPECT_TRUE(m().actionOpen());
    EXPECT_EQ(m().actionIndex(), 0);
    const int count = int(m().actionsForSelection().size());
    ASSERT_EQ(count, 5);

    EXPECT_TRUE(press(K::Up));
    EXPECT_EQ(m().actionIndex(), count - 1);
    EXPECT_TRUE(press(K::Down));
    EXPECT_EQ(m().actionIndex(), 0);
    EXPECT_TRUE(press(K::Other)) << "typing is blocked";
    EXPECT_TRUE(press(K::Delete));
    EXPECT_EQ(m().query(), "");

    m().actionIndex = 1; // "Im Finder zeigen"
    EXPECT_TRUE(press(K::Return));
    EXPECT_FALSE(m().actionOpen());
    EXPECT_EQ(workspaceCalls(), QStringList { "reveal /p/eins" });

    for (auto close : { std::pair { int(K::Escape), false }, std::pair { int(K::K), true } }) {
        m().actionOpen = true;
        EXPECT_TRUE(press(close.first, close.second));
        EXPECT_FALSE(m().actionOpen());
        EXPECT_EQ(m().route(), "files") << "only the sheet closes";
    }
}

TEST_F(Keyboard, InputPageSubmit)
{
    struct Case {
        const char* name;
        const char* draft;
        bool loading;
        bool targetReady;
        QStringList submitted;
    };
    const Case cases[] = {
        { "trimmed text", "  Hallo\n", false, true, { "Hallo" } },
        { "empty text", " \n ", false, true, {} },
        { "while loading", "Hallo", true, true, {} },
        { "session busy", "Hallo", false, false, {} },
    };
    for (const auto& c : cases) {
        QStringList submitted;
        m().reset("Eingabe", true, std::nullopt);
        m().submit = [&submitted](const QString& text) { submitted << text; };
        m().draft = QString(c.draft);
        m().loading = c.loading;
        m().currentChat = session("q1");
        m().chats = QList<Chat> { session("q1", "codex", "/p", c.targetReady ? "idle" : "running") };
        EXPECT_TRUE(press(K::Return, true)) << c.name;
        EXPECT_EQ(submitted, c.submitted) << c.name;
    }
}

TEST_F(Keyboard, ChatSlackAndCleanerPages)
{
    m().reset("Chat", true, std::nullopt);
    serviceCalls.listen();
    EXPECT_TRUE(press(K::Return, true));
    EXPECT_EQ(serviceCalls.take(), QStringList { "ConversationBook.send" });
    EXPECT_FALSE(press(K::Return)) << "plain Return goes to the chat's field";

    m().reset("slackRoom", true, std::nullopt);
    m().slack->inbox->active = std::make_shared<FakeSlackTimeline>(serviceCalls, SlackRoom { "C1", "allgemein" });
    serviceCalls.listen();
    EXPECT_TRUE(press(K::Return, true));
    EXPECT_TRUE(press(K::Return, true, true));
    EXPECT_TRUE(press(K::R, true));
    EXPECT_EQ(serviceCalls.take(), QStringList { "SlackTimeline.send" })
        << "a repeat posts nothing; the reload comes later";
    serviceCalls.listen();
    drainEvents();
    EXPECT_EQ(serviceCalls.take(), QStringList { "SlackTimeline.fetch" });

    TestRegistry::activate(TestRegistry::plugin("cleaner", { "clean" }));
    m().go("clean");
    EXPECT_TRUE(press(K::Return, false, true));
}

TEST_F(Keyboard, QtKeysMapToPanelKeys)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int code;
        bool command;
    };
    const Case cases[] = {
        { Qt::Key_Return, Qt::NoModifier, K::Return, false },
        { Qt::Key_Enter, Qt::KeypadModifier, K::Return, false },
        { Qt::Key_K, Qt::ControlModifier, K::K, true },
        { Qt::Key_K, Qt::MetaModifier, K::K, false },
        { Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier, K::BracketLeft, true },
        { Qt::Key_Backspace, Qt::NoModifier, K::Delete, false },
        { Qt::Key_A, Qt::NoModifier, K::Other, false },
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers);
        const PanelKey key = PanelKey::from(event);
        EXPECT_EQ(key.code, c.code) << c.qtKey;
        EXPECT_EQ(key.command, c.command) << c.qtKey;
    }
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(PanelKey::from(repeat).repeat);
}

} // namespace
