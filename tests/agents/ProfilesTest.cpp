// The chat profiles from the bridge and the ways into the conversation page.
#include "AgentsFixture.h"
#include "FakeBridge.h"
#include "base/Globals.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"

#include <QJsonArray>

namespace {

// One entry of the bridge's "providers" reply. On loading, the four values become the first four
// fields of a Record in the same order, so "info" supplies the home directory and "sub" is "CLI"
// throughout.
QJsonObject profile(const QString& title, const QString& id, const QString& home)
{
    return { { "title", title }, { "sub", "CLI" }, { "id", id }, { "info", home } };
}

// Loads chat profiles from scripted bridge replies and follows the ways into a conversation: a
// question, a session, a file, a skill or an image model. Replies with a gate name are held until
// release(), which lets a test act while a load is still under way. The model starts without
// profiles, and the plugin registry, which is global, is cleared on both sides of each test so
// that a registered plugin cannot leak into the next one.
class Profiles : public AgentsTest {
protected:
    Profiles()
    {
        setAppShell(&shell);
        clearGlobalRegistry();
        model->profiles.clear();
    }
    ~Profiles() override
    {
        clearGlobalRegistry();
        setAppShell(nullptr);
    }

    Model& m() { return *model; }
    ConversationBook& chats() { return *model->conversations; }
    // Adds or removes the plugin in the table of active ones; opening a session has an effect only
    // while it is listed there.
    static void quarn(bool on)
    {
        editRegistry([on](Plugins::Tables& tables) {
            if (on) {
                PluginInfo info;
                info.id = QStringLiteral("quarn");
                info.name = QStringLiteral("Quarn");
                tables.active.insert(info.id, info);
            } else {
                tables.active.remove(QStringLiteral("quarn"));
            }
        });
    }
    // Sessions with the same address count as the same one even if their status differs, which the
    // tests use to open one again.
    static Chat session(const QString& address, const QString& status = "idle")
    {
        Chat chat;
        chat.address = address;
        chat.agent = "codex";
        chat.cwd = "/work/" + address;
        chat.status = status;
        chat.turn = 3;
        return chat;
    }
    bool loaded()
    {
        // Ends on either outcome, profiles or an error. An empty but successful reply sets
        // neither, so a test expecting one has to wait for something else.
        return waitUntil([&] { return !m().profiles.isEmpty() || !m().profileError.isEmpty(); });
    }

    RecordingShell shell = RecordingShell::frontmost();
    FakeBridge bridge { env };
};

TEST_F(Profiles, TheDefaultStandsInUntilProfilesAreLoaded)
{
    const Record standard { "Codex · Standard", "", "codex0", env.home() + "/.codex", std::nullopt };
    const Record ollama { "Ollama · lokal", "127.0.0.1", "ollama", "", std::nullopt };
    EXPECT_EQ(m().defaultChatProfile(), standard);
    EXPECT_EQ(m().chatProfiles(), (QList<Record> { standard, ollama }));

    bridge.answer("providers",
        { { QJsonArray {
            profile("Claude · Standard", "claude0", "/c"), profile("Codex · Arbeit", "codex1", "/w") } } });
    m().loadProfiles();
    ASSERT_TRUE(loaded());
    const Record claude { "Claude · Standard", "CLI", "claude0", "/c", std::nullopt };
    EXPECT_EQ(m().defaultChatProfile(), claude) << "the first loaded profile";
    EXPECT_EQ(m().chatProfiles().size(), 3);
    EXPECT_EQ(m().chatProfiles().last(), ollama);
}

TEST_F(Profiles, OnlyTheNewestLoadIsKept)
{
    // The first reply waits for the gate "first", the second comes at once, so the older load is
    // the later one to arrive.
    bridge.answer("providers",
        { { QJsonArray { profile("Alt", "codex0", "/alt") }, {}, "first" },
            { QJsonArray { profile("Neu", "codex0", "/neu") } } });
    m().loadProfiles();
    // The second load may begin only when the first has claimed its call, or the two answers could
    // go to the wrong loads.
    ASSERT_TRUE(waitUntil([&] { return bridge.started("providers", 0); }));
    m().loadProfiles();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m().profiles.first().title, "Neu");
    bridge.release("first");
    ASSERT_TRUE(waitUntil([&] { return bridge.finished("providers", 0); }));
    // A condition that is never true makes this a plain pause. Without it the checks below could
    // run before the outdated reply had a chance to overwrite the newer one.
    waitUntil([] { return false; }, 0.5); // the late reply reaches the main thread
    ASSERT_EQ(m().profiles.size(), 1);
    EXPECT_EQ(m().profiles.first().title, "Neu");
}

TEST_F(Profiles, AFailedLoadLeavesTheDefaultAndAnErrorRowThatLoadsAgain)
{
    // The first load fails and the second, started from the error row, succeeds with an empty
    // list.
    bridge.answer("providers", { { QJsonValue(), "Node.js ab Version 20 installieren." }, { QJsonArray {} } });
    m().loadProfiles();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(m().profiles.isEmpty());
    EXPECT_EQ(m().profileError, "Node.js ab Version 20 installieren.");
    EXPECT_EQ(m().defaultChatProfile().id, "codex0");
    m().go("ask");
    const QList<Row> rows = m().rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().title, "CLI-Profile");
    EXPECT_EQ(rows.last().sub, "Node.js ab Version 20 installieren.");
    rows.last().run();
    ASSERT_TRUE(waitUntil([&] { return bridge.finished("providers", 1); }));
    // The bridge finishing does not mean the model has taken in the reply, hence the second wait.
    // loaded() would not do here, because the empty list leaves both of its conditions unmet.
    ASSERT_TRUE(waitUntil([&] { return m().profileError.isEmpty(); }));
    EXPECT_TRUE(m().profiles.isEmpty()) << "an empty reply: the default stands in";
}

TEST_F(Profiles, ADeferredLoadWaitsUntilAChatNeedsTheProfiles)
{
    bridge.answer("providers", { { QJsonArray { profile("Claude · Standard", "claude0", "/c") }, {}, "slow" } });
    chats().deferNextProfileLoad();
    m().loadProfiles();
    m().go("jobs");
    // Neither changing the page nor a reset may use up the deferral; only a need for the profiles
    // starts the load.
    m().reset(QString(), true, std::nullopt);
    EXPECT_TRUE(bridge.calls("providers").isEmpty()) << "nothing has needed the profiles yet";

    // A question from the start page opens its conversation with the first loaded
    // profile, not with the stand-in, once the load it started has arrived.
    m().query = "?Was ist neu?";
    const QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    // The load is already under way before the row is run, and the gate keeps it open until the
    // row has been.
    ASSERT_TRUE(waitUntil([&] { return bridge.started("providers", 0); }));
    rows.first().run();
    EXPECT_NE(m().route(), "Chat") << "the conversation waits for the profiles";
    bridge.release("slow");
    ASSERT_TRUE(waitUntil([&] { return m().route() == "Chat"; }));
    ASSERT_TRUE(chats().current());
    EXPECT_EQ(chats().current()->profile, "claude0");
    // The leading "?" only marks the query as a question and is not part of the draft.
    EXPECT_EQ(chats().current()->draft, "Was ist neu?");
    // Running the row joined the load in progress instead of starting a second one.
    EXPECT_EQ(bridge.calls("providers").size(), 1);
}

TEST_F(Profiles, ASendDuringALoadGoesOutOnceTheProfilesAreThere)
{
    bridge.answer("providers", { { QJsonArray { profile("Claude · Standard", "claude0", "/c") }, {}, "slow" } });
    // Has the same id as the profile in the held reply, so the message passes the profile check
    // once the list is there.
    const Record claude { "Claude · Standard", "CLI", "claude0", "/c", std::nullopt };
    chats().select(claude, true);
    chats().setDraft("Hallo");
    m().loadProfiles();
    ASSERT_TRUE(waitUntil([&] { return bridge.started("providers", 0); }));
    chats().send(m());
    EXPECT_EQ(chats().current()->detail, QString()) << "not refused while the list is on its way";
    bridge.release("slow");
    // The fake resources hold no dialog script: the request itself stops there,
    // past the profile check.
    ASSERT_TRUE(waitUntil([&] { return !chats().current()->detail.isEmpty(); }));
    EXPECT_EQ(chats().current()->detail, "Node.js 20 oder neuer benötigt.");
}

TEST_F(Profiles, ASeedNeverGoesToATerminalOrABusyConversation)
{
    // Needed for the second half, where openAgent() would otherwise do nothing.
    quarn(true);
    const Record standard = m().defaultChatProfile();
    struct Case {
        const char* name;
        std::function<void(ConversationBook&)> before;
        bool freshConversation;
    };
    // Each busy case makes the conversation unsuitable in one way: a draft, a run or an
    // attachment. Putting the seed there would overwrite or mix up what the user has under way.
    const Case cases[] = {
        { "an idle conversation takes the seed", [](ConversationBook&) {}, false },
        { "one with a draft", [](ConversationBook& b) { b.setDraft("halb fertig"); }, true },
        { "one that runs", [](ConversationBook& b) { b.current()->run = QUuid::createUuid(); }, true },
        { "one with a file", [](ConversationBook& b) { b.current()->attachment = QUrl("file:///tmp/a.txt"); }, true },
    };
    for (const Case& c : cases) {
        chats().list.clear();
        chats().select(standard, true);
        c.before(chats());
        // A full copy taken before the seed arrives, so that the comparison below can show that
        // nothing in the busy conversation changed.
        const Conversation before = *chats().current();
        m().openThread(std::nullopt, "Was ist neu?");
        ASSERT_TRUE(chats().current()) << c.name;
        EXPECT_EQ(chats().current()->draft, "Was ist neu?") << c.name;
        // A different id means a new conversation was made; the idle one has to keep its id and
        // simply receive the draft.
        EXPECT_EQ(chats().current()->id != before.id, c.freshConversation) << c.name;
        EXPECT_EQ(chats().current()->profile, "codex0") << c.name;
        if (c.freshConversation) {
            // The old conversation is still first in the list, since the fresh one is added behind
            // it.
            EXPECT_EQ(chats().list.first(), before) << c.name << ": the busy one stays as it was";
        }
        EXPECT_EQ(m().route(), "Chat") << c.name;
        EXPECT_EQ(m().prompt(), "Chat") << c.name;
    }

    chats().list.clear();
    m().reset(QString(), true, std::nullopt);
    m().openAgent(session("q1"));
    // The id is copied out because the selection changes with the next call.
    const QUuid terminal = *chats().selected;
    m().openThread(std::nullopt, "Frage");
    EXPECT_NE(*chats().selected, terminal);
    EXPECT_FALSE(chats().current()->agentID);
    EXPECT_EQ(chats().current()->profile, "codex0");
    EXPECT_EQ(chats().current()->draft, "Frage");
    m().openThread(std::nullopt, QString());
    EXPECT_NE(*chats().selected, terminal) << "without a seed the shown conversation stays";
}

TEST_F(Profiles, ASessionOpenedFromTheStartPageGoesBackToTheSessionList)
{
    quarn(true);
    m().reset(QString(), true, std::nullopt);
    m().openAgent(session("q1"));
    EXPECT_EQ(m().route(), "Chat");
    EXPECT_EQ(m().prompt(), "Quarn");
    // A session opened from the start page gets one entry to go back to: the session list,
    // filtered to "Alles" and with this session's key, instead of the start page itself.
    ASSERT_EQ(m().history->size(), 1);
    const NavigationPage& back = m().history->first();
    EXPECT_EQ(back.route, "agents");
    EXPECT_EQ(back.label, "Quarn");
    EXPECT_EQ(back.filter, "Alles");
    EXPECT_EQ(back.agent, session("q1").key());
    EXPECT_EQ(back.owner, "quarn");

    // From another page the trail stays as the reset builds it.
    m().reset(QString(), true, std::nullopt);
    m().go("jobs");
    m().openAgent(session("q2"));
    ASSERT_FALSE(m().history->isEmpty());
    // Opened from "jobs", the way back leads there and not to the session list.
    EXPECT_EQ(m().history->last().route, "jobs");

    // The same session twice is the same conversation.
    const QUuid second = *chats().selected;
    m().openAgent(session("q1"));
    EXPECT_NE(*chats().selected, second);
    // Same address but another status: the existing conversation is selected again.
    m().openAgent(session("q2", "working"));
    EXPECT_EQ(*chats().selected, second) << "found by identity, not by status";
    // Four openings of two sessions leave two conversations; the reset in between does not empty
    // the list.
    EXPECT_EQ(chats().list.size(), 2);
}

// The fixture has cleared the registry, so the plugin is not active and the call leaves list and
// page untouched.
TEST_F(Profiles, OpeningASessionWithQuarnOffDoesNothing)
{
    m().reset(QString(), true, std::nullopt);
    m().openAgent(session("q1"));
    EXPECT_TRUE(chats().list.isEmpty());
    EXPECT_EQ(m().route(), "");
}

TEST_F(Profiles, AFileChatIsAFreshConversationWithTheFile)
{
    m().openThread(std::nullopt, QString());
    const QUuid shown = *chats().selected;
    const QUrl file = QUrl::fromLocalFile(env.path("Notiz.txt"));
    m().openFileChat(file);
    // The conversation shown is idle and empty, and a seed text would have reused it; a file still
    // gets one of its own.
    EXPECT_NE(*chats().selected, shown);
    EXPECT_EQ(chats().current()->attachment, file);
    EXPECT_EQ(chats().current()->profile, "codex0");
    EXPECT_EQ(m().route(), "Chat");
}

TEST_F(Profiles, ASkillQuestionRunsAsAJobWithTheSkillsPath)
{
    const Record claude { "Claude · Standard", "", "claude0", "/c", std::nullopt };
    bridge.answer("ask", { { QJsonValue("Die Antwort") } });
    // With a skill active, cli() asks for a prompt and runs a job; without one it opens the
    // profile's conversation, as the second call at the end shows.
    m().activeSkill = Entry { "Release", env.path("skills/release/SKILL.md"), "release" };
    m().cli(claude);
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Claude · Standard");
    EXPECT_EQ(m().detail(), "Skill · Release · Anleitung wird mitgesendet");
    EXPECT_FALSE(m().activeSkill) << "the reset cleared it; the action keeps it";
    ASSERT_TRUE(m().submit);
    // Keeps the finished job from moving the model to the result page, so the remaining checks
    // start from a settled page.
    shell.isActive = shell.keyWindow = false;
    m().submit("Was fehlt noch?");
    ASSERT_TRUE(waitUntil([&] { return !m().jobs->first().running; }, 20));
    EXPECT_EQ(m().jobs->first().title, "Claude · Standard");
    EXPECT_EQ(m().jobs->first().output, "Die Antwort");
    const QJsonObject options = bridge.calls("ask").value(0);
    // The skill travels as the path of its file, and the comparison of the whole object rules out
    // further options.
    EXPECT_EQ(options,
        (QJsonObject {
            { "text", "Was fehlt noch?" }, { "id", "claude0" }, { "skill", env.path("skills/release/SKILL.md") } }));

    m().cli(claude);
    EXPECT_EQ(m().route(), "Chat") << "without a skill the profile's conversation opens";
    EXPECT_EQ(chats().current()->profile, "claude0");
}

TEST_F(Profiles, ImageModelsBelongToThePageThatAskedForThem)
{
    const Record codex { "Codex · Standard", "", "codex0", "/x", std::nullopt };
    bridge.answer("codexModels",
        { { QJsonArray { QJsonObject { { "title", "Standard" }, { "sub", "" }, { "id", "" }, { "info", "gpt" } } } },
            { QJsonValue(), "Profil codex0 nicht gefunden. Profile neu laden." } });
    m().chooseModel(codex);
    EXPECT_EQ(m().route(), "Modell");
    EXPECT_TRUE(m().loading());
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }, 20));
    ASSERT_EQ(m().rows().size(), 1);
    EXPECT_EQ(m().rows()[0].title, "Standard");
    // The row's sub line is put together from the profile's title and "Codex CLI"; the tag comes
    // from the entry's "info".
    EXPECT_EQ(m().rows()[0].sub, "Codex · Standard · Codex CLI");
    EXPECT_EQ(m().rows()[0].tag, "gpt");

    m().chooseModel(codex);
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }, 20));
    EXPECT_EQ(m().error, "Profil codex0 nicht gefunden. Profile neu laden.");

    m().chooseModel(codex);
    m().go("jobs"); // the page is left before the reply
    // Index 2 is the third request, made just before the page was left.
    ASSERT_TRUE(waitUntil([&] { return bridge.finished("codexModels", 2); }, 20));
    // Gives the late reply time to reach the main thread. Its result belongs to the page that was
    // left and must not turn up as an error or as data on "jobs".
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(m().error.isEmpty());
    EXPECT_TRUE(m().data.isEmpty());
}

} // namespace
