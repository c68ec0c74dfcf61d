/*
 * Checks what the model does with a route: which page it opens, what it adds to the history, how
 * it loads the page's content, and which title and ready state result. Most tests call go() and
 * compare the route with the recorded shell and workspace calls. Loads get their answers from a
 * bridge that holds its calls or from Slack callbacks taken out of a queue, so a test decides
 * whether an answer comes before or after a page change. The rule behind the stale cases is that
 * an answer belongs to the page that asked for it and must not touch the one that followed.
 */
#include "PanelFixture.h"
#include "platform/sim/SimWorkspace.h"

#include "agents/ConversationBook.h"
#include "base/Globals.h"
#include "slack/SlackConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

class Routes : public PanelTest {
protected:
    // Leaves the start page's home state so that the page is remembered.
    void onPage(const QString& route) { m().go(route); }
    // Oldest page first; the open page is not part of it until it is left.
    QStringList historyRoutes()
    {
        QStringList list;
        for (const auto& page : m().history())
            list << page.route;
        return list;
    }
};

TEST_F(Routes, Dispatch)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* route;
        const char* expectRoute;
        const char* expectTab; // preferencesTab afterwards, or null for "unchanged"
        // Left empty, the flag is not checked; false is a real expectation.
        std::optional<bool> storeOpen;
        QStringList shellCalls; // hide etc.
        QStringList workspace;
        QStringList historyRoutes; // after "skills", then "jobs"
    };
    const QString pictures = env.home() + "/Pictures/Delvane";
    const Case cases[] = {
        { "chat opens the conversation page", [] { TestRegistry::firstParty(); }, "chat", "Chat", nullptr, {},
            { "focus" }, {}, { "skills", "jobs" } },
        { "plug-in command wins over a page route",
            [] {
                TestRegistry::firstParty();
                TestRegistry::activate(TestRegistry::plugin("notes", { "notifications" }));
            },
            "notifications", "notifications", nullptr, {}, { "focus" }, {}, { "skills", "jobs" } },
        { "link hides the panel and opens the page",
            [] { TestRegistry::activate(TestRegistry::link("docs", "docs", "https://example.org/handbuch")); }, "docs",
            "jobs", nullptr, {}, { "hide" }, { "openURL https://example.org/handbuch" }, { "skills" } },
        { "a link of another scheme does nothing",
            [] { TestRegistry::activate(TestRegistry::link("tool", "tool", "file:///usr/bin/xterm")); }, "tool", "jobs",
            nullptr, {}, {}, {}, { "skills" } },
        { "a custom scheme does nothing", [] { TestRegistry::activate(TestRegistry::link("x", "x", "vscode://open")); },
            "x", "jobs", nullptr, {}, {}, {}, { "skills" } },
        { "slack while off opens the plug-in tab",
            [] {
                TestRegistry::firstParty({ "dock", "quarn" });
            },
            "slack", "settings", "Plugins", false, { "focus" }, {}, { "skills", "jobs" } },
        { "agents while quarn is off opens the plug-in tab",
            [] {
                TestRegistry::firstParty({ "dock", "slack" });
            },
            "agents", "settings", "Plugins", false, { "focus" }, {}, { "skills", "jobs" } },
        { "dock while off opens the plug-in tab, not the dock tab",
            [] {
                TestRegistry::firstParty({ "slack", "quarn" });
            },
            "dock", "settings", "Plugins", false, { "focus" }, {}, { "skills", "jobs" } },
        { "dock while on opens the dock tab", [] { TestRegistry::firstParty(); }, "dock", "settings", "Dock", {},
            { "focus" }, {}, { "skills", "jobs" } },
        { "store opens the catalogue", [] {}, "store", "settings", "Plugins", true, { "focus" }, {},
            { "skills", "jobs" } },
        { "plugins opens the installed list", [] {}, "plugins", "settings", "Plugins", false, { "focus" }, {},
            { "skills", "jobs" } },
        { "library opens the pictures and lands on an empty start page", [] {}, "library", "", nullptr, {},
            { "focus", "hide", "focus" }, { "openFile " + pictures }, {} },
        { "the empty route empties the history", [] {}, "", "", nullptr, {}, { "focus" }, {}, {} },
        { "join without a video link goes on to the calendar", [] {}, "join", "calendar", nullptr, {},
            { "focus", "focus" }, {}, { "skills", "jobs", "join" } },
        { "an unknown route is a plain page", [] {}, "irgendwas", "irgendwas", nullptr, {}, { "focus" }, {},
            { "skills", "jobs" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistry::clear();
        // A new model for each case, so that history, tab and page of the case before cannot leak
        // in.
        model = std::make_unique<Model>();
        c.arrange();
        // Leaving skills puts it into the history. A route that opens a page then adds jobs as
        // well, giving "skills", "jobs", while a link stays on jobs and leaves just "skills".
        m().go("skills");
        m().go("jobs");
        // Starts closed, so that in the "store" case the route itself must have opened it.
        m().storeOpen = false;
        const QString tab = m().preferencesTab();
        // The two moves above have recorded calls of their own, which would otherwise come first
        // in the comparison.
        shell.calls.clear();
        simWorkspace().clearCalls();

        m().go(c.route);

        EXPECT_EQ(m().route(), c.expectRoute);
        EXPECT_EQ(m().preferencesTab(), c.expectTab ? QString(c.expectTab) : tab);
        if (c.storeOpen) {
            EXPECT_EQ(m().storeOpen(), *c.storeOpen);
        }
        EXPECT_EQ(shell.calls, c.shellCalls);
        EXPECT_EQ(workspaceCalls(), c.workspace);
        EXPECT_EQ(historyRoutes(), c.historyRoutes);
    }
    // The library case hands this folder to the workspace, so it has to exist by then.
    EXPECT_TRUE(QFileInfo(env.home() + "/Pictures/Delvane").isDir());
}

TEST_F(Routes, JoinOpensTheFirstWebMeetingLink)
{
    Meeting phone;
    phone.title = "Telefon";
    // A phone number is no web link, so this meeting is passed over. The two after it both
    // qualify, and the first in list order wins.
    phone.url = QUrl("tel:+4930123");
    Meeting video;
    video.title = "Daily";
    video.url = QUrl("https://meet.example.org/daily");
    Meeting later;
    later.title = "Später";
    later.url = QUrl("https://meet.example.org/later");
    m().meetings = QList<Meeting> { phone, video, later };

    m().go("join");
    EXPECT_EQ(workspaceCalls(), QStringList { "openURL https://meet.example.org/daily" });
    EXPECT_TRUE(shell.calls.contains("hide"));
    // With a link to open, the page stays on join instead of going on to the calendar as in the
    // dispatch test.
    EXPECT_EQ(m().route(), "join");
}

TEST_F(Routes, SlackSetupTitlesItsPage)
{
    TestRegistry::firstParty();
    m().go("slackSetup");
    EXPECT_EQ(m().route(), "slackSetup");
    EXPECT_EQ(m().prompt(), "Slack");
    EXPECT_EQ(m().navigationTitle(), "Slack");
    EXPECT_FALSE(m().normal());
}

// A bridge whose calls wait until the test lets them answer.
class GatedBridge {
public:
    // Blocks the calling thread until open(), then throws the stored failure or returns the stored
    // answer. A method without either gives an empty list.
    QList<Record> call(const QString& method)
    {
        // Counts in its destructor, so a call that throws is counted like one that returns. It is
        // declared before the lock and therefore destroyed after it: the mutex is free again when
        // the count rises.
        struct Done {
            std::atomic<int>& count;
            ~Done() { ++count; }
        } done { finished_ };
        std::unique_lock lock(mutex_);
        ++started_;
        // The condition is checked before waiting, so a call that comes after open() passes
        // straight through.
        opened_.wait(lock, [&] { return open_; });
        // A failure wins over an answer for the same method, so a test can set both.
        if (failures_.contains(method))
            throw Failure(failures_.value(method));
        return answers_.value(method);
    }
    // Neither this nor fail() takes the lock: both tables are filled before the bridge is handed
    // to the model.
    void answer(const QString& method, QList<Record> records) { answers_.insert(method, std::move(records)); }
    void fail(const QString& method, const QString& message) { failures_.insert(method, message); }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        // Several calls can be waiting, such as the two of the quota page, so all of them are
        // woken.
        opened_.notify_all();
    }
    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }

    // Calls that returned or threw; their answer is on its way to the main queue.
    int finished() const { return finished_; }

private:
    // Atomic because it is raised after the mutex has been released.
    std::atomic<int> finished_ { 0 };
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int started_ = 0;
    QHash<QString, QList<Record>> answers_;
    QHash<QString, QString> failures_;
};

// The parameters put info before id, but the record stores id first. record("Tag", "10 %",
// "18:00", "x") has the info "18:00" and the id "x".
Record record(const QString& title, const QString& sub = {}, const QString& info = {}, const QString& id = {})
{
    return Record { title, sub, id, info, std::nullopt };
}

TEST_F(Routes, RecordPagesLoadInTheBackground)
{
    struct Case {
        const char* route;
        bool fails;
        QStringList titles;
        QString error;
    };
    const Case cases[] = {
        { "github", false, { "delvane", "notes" }, "" },
        { "pr", false, { "delvane", "notes" }, "" },
        { "github", true, {}, "Node.js fehlt" },
    };
    for (const auto& c : cases) {
        auto bridge = std::make_shared<GatedBridge>();
        // Set in the failing case too: the empty list expected there comes from the failure and
        // not from a missing answer.
        bridge->answer(c.route, { record("delvane"), record("notes") });
        if (c.fails)
            bridge->fail(c.route, "Node.js fehlt");
        m().callBridge = [bridge](const QString& method, const BridgeOptions&) { return bridge->call(method); };
        m().go(c.route);
        // The bridge is still closed, so the load cannot have finished and this check does not
        // depend on timing.
        EXPECT_TRUE(m().loading());
        bridge->open();
        ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
        QStringList titles;
        for (const auto& r : m().data)
            titles << r.title;
        EXPECT_EQ(titles, c.titles) << c.route;
        EXPECT_EQ(m().error, c.error) << c.route;
    }
}

TEST_F(Routes, AStaleLoadIsDroppedAndLeavesTheNewPageAlone)
{
    auto bridge = std::make_shared<GatedBridge>();
    // A failure, because a late error has to be dropped just like late records.
    bridge->fail("github", "zu spät");
    m().callBridge = [bridge](const QString& method, const BridgeOptions&) { return bridge->call(method); };
    m().go("github");
    // The call must already be waiting when the page changes; otherwise it would not be a load
    // that was overtaken.
    ASSERT_TRUE(waitUntil([&] { return bridge->started() == 1; }));

    m().go("jobs"); // a new page generation
    m().loading = true; // the new page's own loading state
    bridge->open();
    ASSERT_TRUE(waitUntil([&] { return bridge->finished() == 1; }));
    // The call has ended, but its answer still has to pass through the main queue. Without the
    // pause and the drained events, the checks could run before a wrong delivery arrives.
    QThread::msleep(20);
    drainEvents();

    EXPECT_EQ(m().route(), "jobs");
    EXPECT_TRUE(m().error.isEmpty());
    EXPECT_TRUE(m().data.isEmpty());
    EXPECT_TRUE(m().loading()) << "a stale result never clears the new page's loading";
}

TEST_F(Routes, QuotaLinesOfBothMethods)
{
    struct Case {
        bool quarn;
        bool claudeFails;
        QStringList lines; // title | sub | info, in arrival order sorted for comparison
    };
    // Without quarn the Codex line is missing. A method that fails adds a line with its message
    // instead of an error for the page, and the other method's line stays.
    const Case cases[] = {
        { true, false, { "Claude · Woche|30 %|Mo", "Codex · Tag|10 %|18:00" } },
        { false, false, { "Claude · Woche|30 %|Mo" } },
        { true, true, { "Claude|kaputt|Fehler", "Codex · Tag|10 %|18:00" } },
    };
    for (const auto& c : cases) {
        TestRegistry::clear();
        if (c.quarn)
            TestRegistry::firstParty({ "quarn" });
        auto bridge = std::make_shared<GatedBridge>();
        // The ids are filled so that the check for empty ids below means something. The title gets
        // the provider in front: "Tag" becomes "Codex · Tag".
        bridge->answer("codexQuota", { record("Tag", "10 %", "18:00", "x") });
        bridge->answer("claudeQuota", { record("Woche", "30 %", "Mo", "y") });
        if (c.claudeFails)
            bridge->fail("claudeQuota", "kaputt");
        m().callBridge = [bridge](const QString& method, const BridgeOptions&) { return bridge->call(method); };
        m().go("kontingent");
        EXPECT_TRUE(m().loading());
        bridge->open();
        // The lines are read as soon as loading falls, so it has to stay set until the last method
        // has answered.
        ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
        QStringList lines;
        for (const auto& r : m().data) {
            lines << r.title + "|" + r.sub + "|" + r.info;
            EXPECT_TRUE(r.id.isEmpty());
        }
        // The two calls may finish in either order.
        lines.sort();
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(Routes, QuotaLinesArrivingAfterLeavingAreDropped)
{
    TestRegistry::firstParty({ "quarn" });
    auto bridge = std::make_shared<GatedBridge>();
    bridge->answer("codexQuota", { record("Tag") });
    bridge->answer("claudeQuota", { record("Woche") });
    m().callBridge = [bridge](const QString& method, const BridgeOptions&) { return bridge->call(method); };
    m().go("kontingent");
    // Both quota calls have to be waiting before the page is left, so that two late answers are
    // tested.
    ASSERT_TRUE(waitUntil([&] { return bridge->started() == 2; }));
    m().go("jobs");
    m().loading = true;
    bridge->open();
    ASSERT_TRUE(waitUntil([&] { return bridge->finished() == 2; }));
    QThread::msleep(20);
    drainEvents();
    EXPECT_TRUE(m().data.isEmpty());
    EXPECT_TRUE(m().loading());
}

TEST_F(Routes, SlackChannelLoad)
{
    struct Case {
        const char* name;
        SlackChannels outcome;
        const char* route;
        QString error;
    };
    // The outcome holds the channels, a failure and a flag for a missing token. An empty list
    // differs from an absent one: it was read successfully, and the page then explains why it
    // shows nothing.
    const Case cases[] = {
        { "no token opens the set-up", { std::nullopt, std::nullopt, true }, "slackSetup", "" },
        { "an error is shown", { std::nullopt, SlackFailure { "missing_scope", "channels:read" } }, "slack",
            "Slack-Recht fehlt · channels:read" },
        { "no channels", { QList<Record> {}, std::nullopt }, "slack",
            "Für dieses Slack-Konto sind keine aktiven Channels mit Mitgliedschaft sichtbar." },
        { "channels", { QList<Record> { record("allgemein") }, std::nullopt }, "slack", "" },
    };
    TestRegistry::firstParty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the Slack page between cases, so that the next line enters it anew and starts a
        // new load.
        m().go("jobs");
        m().go("slack");
        EXPECT_TRUE(m().loading());
        EXPECT_EQ(m().notice(), "Warte auf den macOS-Schlüsselbund …");
        ASSERT_EQ(slackLoads().size(), 1);
        // The fake connection stores the two callbacks instead of answering. Taking them out
        // empties the queue, so the next case again finds exactly one load.
        auto [loadingCallback, done] = slackLoads().takeFirst();
        // Reports progress: the notice moves on from waiting for the keychain to loading the
        // inbox.
        loadingCallback();
        EXPECT_EQ(m().notice(), "Lade deinen Slack-Posteingang …");
        // Answers directly on the test's thread, so the results can be checked without waiting.
        done(c.outcome);
        EXPECT_EQ(m().route(), c.route);
        EXPECT_FALSE(m().loading());
        EXPECT_EQ(m().error, c.error);
        if (QString(c.route) == "slack") {
            EXPECT_EQ(m().notice(), "");
        }
    }
}

TEST_F(Routes, TheSlackPageWithoutASavedTokenOpensTheTokenSetUp)
{
    TestRegistry::firstParty();
    // The real session, not the fake: it reads the (empty) keychain of the test.
    m().slack = makeOwned<SlackConnection>();
    // No callback is answered by hand here: the missing token has to find its own way from the
    // connection to the change of page.
    m().go("slack");
    ASSERT_TRUE(waitUntil([&] { return m().route() == "slackSetup"; }, 30)) << "the page still waits";
    EXPECT_FALSE(m().loading());
    EXPECT_EQ(m().error, "");
    EXPECT_EQ(m().notice(), "");
}

TEST_F(Routes, SlackAnswerForAnEarlierPageIsDropped)
{
    TestRegistry::firstParty();
    m().go("slack");
    auto [loadingCallback, done] = slackLoads().takeFirst();
    m().go("jobs");
    // Both callbacks belong to the Slack page that was left. If they still took effect, the first
    // would set a notice on the jobs page and the second would move the user to the set-up.
    loadingCallback();
    done({ std::nullopt, std::nullopt, true });
    EXPECT_EQ(m().route(), "jobs");
    EXPECT_EQ(m().notice(), "");
    EXPECT_TRUE(m().error.isEmpty());
}

TEST_F(Routes, Titles)
{
    TestRegistry::firstParty({ "dock", "slack" });
    struct Case {
        const char* route;
        const char* pageTitle;
        const char* title;
        const char* navigationTitle;
    };
    // A page title wins over the built-in one, and an unknown route serves as its own title. On
    // "Ergebnis" and "Eingabe" the prompt becomes the navigation title, while title() keeps the
    // route.
    const Case cases[] = {
        { "jobs", "", "Aufträge", "Aufträge" },
        { "jobs", "Eigener Titel", "Eigener Titel", "Eigener Titel" },
        { "ask", "", "KI fragen", "KI fragen" },
        { "settings", "", "Einstellungen", "Einstellungen" },
        { "nirgendwo", "", "nirgendwo", "nirgendwo" },
        { "Ergebnis", "", "Ergebnis", "Die Überschrift" },
        { "Eingabe", "", "Eingabe", "Die Überschrift" },
    };
    for (const auto& c : cases) {
        m().reset(c.route, true, std::nullopt);
        // Set after the reset, so that the reset cannot overwrite what the case prescribes.
        m().pageTitle = c.pageTitle;
        m().prompt = QString("Die Überschrift");
        EXPECT_EQ(m().title(), c.title) << c.route;
        EXPECT_EQ(m().navigationTitle(), c.navigationTitle) << c.route;
    }
    m().reset("agents", true, std::nullopt);
    EXPECT_EQ(m().navigationTitle(), "Quarn");
    m().reset("jobs", true, std::nullopt);
    // An active skill replaces the page's own name, "Aufträge", in the navigation.
    m().activeSkill = Entry { "review", "/x/review/SKILL.md", "review" };
    EXPECT_EQ(m().navigationTitle(), "review");
    m().reset("", true, std::nullopt);
    // A query on the start page turns it into the search.
    m().query = QString("a");
    EXPECT_EQ(m().navigationTitle(), "Suche");
    m().reset("Chat", true, std::nullopt);
    EXPECT_EQ(m().navigationTitle(), "Chat");
    // Until a conversation exists the chat page carries its plain name, then the title of the
    // conversation.
    m().conversations->start("Mein Gespräch", "codex");
    EXPECT_EQ(m().navigationTitle(), "Mein Gespräch");
}

TEST_F(Routes, NormalPages)
{
    const QStringList special { "Chat", "slackRoom", "pluginSettings", "slackSetup", "Eingabe", "settings",
        "Ergebnis" };
    for (const QString& route : special) {
        m().reset(route, false, std::nullopt);
        EXPECT_FALSE(m().normal()) << route.toStdString();
    }
    // Case matters: "chat" is normal, while "Chat", the conversation page itself, is in the list
    // above.
    for (const QString& route : { QString(), QString("chat"), QString("Schnellaktionen"), QString("Modell") }) {
        m().reset(route, false, std::nullopt);
        EXPECT_TRUE(m().normal()) << route.toStdString();
    }
}

TEST_F(Routes, ReadyFollowsTheTargetSession)
{
    // The session the draft is aimed at: idle, in folder /p, at turn 3. Each copy below differs
    // from it in one field, so a failing case points to the condition that broke.
    Chat target = session("q1", "codex", "/p", "idle", 3);
    struct Case {
        const char* name;
        QList<Chat> chats;
        bool ready;
    };
    Chat busy = target;
    busy.status = "running";
    Chat done = target;
    done.status = "done";
    Chat nextTurn = target;
    nextTurn.turn = 4;
    Chat otherFolder = target;
    otherFolder.cwd = "/q";
    // Ready needs an entry in the list with the target's folder and turn whose status is idle or
    // done. A missing entry counts as not ready.
    const Case cases[] = {
        { "idle", { target }, true },
        { "done", { done }, true },
        { "busy", { busy }, false },
        { "missing", {}, false },
        { "turn changed", { nextTurn }, false },
        { "other folder", { otherFolder }, false },
        { "a busy twin before an idle one", { busy, target }, true },
    };
    for (const auto& c : cases) {
        m().currentChat = target;
        m().chats = c.chats;
        EXPECT_EQ(m().ready(), c.ready) << c.name;
    }
    Chat noTurn = target;
    // The turn is optional. Here it is missing from the target and the listed session, which still
    // match.
    noTurn.turn.reset();
    m().currentChat = noTurn;
    m().chats = QList<Chat> { noTurn };
    EXPECT_TRUE(m().ready()) << "both turns absent count as equal";
    // Without a target there is nothing to wait for, so even an empty list leaves the model ready.
    m().currentChat.reset();
    m().chats = QList<Chat> {};
    EXPECT_TRUE(m().ready());
}

} // namespace
