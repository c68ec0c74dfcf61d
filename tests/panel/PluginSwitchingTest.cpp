/*
 * Checks which service calls follow when one plug-in is switched or the whole registry is
 * reloaded, and which pages and state survive it. The fixture replaces the model's switchPlugin
 * function with one that edits the test registry and logs what it was asked. switchCalls() then
 * runs reloadPlugins() and reduces the shared serviceCalls log to the services under test, so a
 * test can compare it with an expected list. The refresh tests reuse this set-up but drive the
 * simulated clock and screens.
 */
#include "PanelFixture.h"

#include "agents/ConversationBook.h"
#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/sim/SimScreens.h"
#include "slack/SlackConnection.h"

namespace {

// The services whose calls the switch makes, in the order it makes them.
const QStringList services { "Plugins.", "QuickTools.reconcile", "ConversationBook.", "ShelfController.", "ShelfStrip.",
    "QuarnUpdates.", "MailInbox.", "SlackConnection.", "QuarnQuestions.", "Model.updateChats",
    "Model.refreshCalendar" };

class PluginSwitching : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::firstParty();
        for (const char* id : { "email", "voice", "fans", "cleaner" })
            TestRegistry::activate(TestRegistry::plugin(id, {}));
        // The switch reaches a registry whose tables the test sets.
        m().switchPlugin = [this](const std::optional<QString>& id, bool on) {
            // No id stands for a full reload. The tables stay as the test left them, so a plug-in
            // deactivated beforehand is still off after the reload.
            if (!id) {
                serviceCalls.add("Plugins.reload");
                return;
            }
            // The bool is formatted as a number: switching quarn off logs "Plugins.toggle quarn
            // 0".
            serviceCalls.add(QString("Plugins.toggle %1 %2").arg(*id).arg(on));
            if (on)
                TestRegistry::activate(TestRegistry::plugin(*id, {}));
            else
                TestRegistry::deactivate(*id);
        };
    }
    // Runs one switch and returns its calls in the order they were logged. Calls that match no
    // prefix in services are dropped, so unrelated traffic does not break an exact comparison.
    QStringList switchCalls(std::optional<QString> id, bool on)
    {
        serviceCalls.listen();
        m().reloadPlugins(id, on);
        QStringList kept;
        for (const QString& call : serviceCalls.take())
            for (const QString& service : services)
                if (call.startsWith(service)) {
                    kept << call;
                    // Keeps a call from being added twice should a second prefix match it too.
                    break;
                }
        return kept;
    }
};

TEST_F(PluginSwitching, SideEffectsInOrder)
{
    // The dock owns its strips and takes them down itself.
    dock.active = true;
    dock.strips = { new FakeShelfStrip(serviceCalls) };
    // An open question makes the reset end with updateQuestionLayout. The next test has an empty
    // dock and expects that call to be missing.
    dock.questions->items = { QuarnQuestion { QUuid::createUuid(), session("q1"), "Weiter?" } };
    // With these two off as well, the run includes their clean-up steps, MailInbox.clear and
    // SlackConnection.clearSession.
    TestRegistry::deactivate("slack");
    TestRegistry::deactivate("email");

    // Comparing whole lists pins the order and not just the presence of the calls: a watched step
    // that is added, dropped or moved fails here.
    EXPECT_EQ(switchCalls(QString("quarn"), false),
        (QStringList { "Plugins.toggle quarn 0", "QuickTools.reconcile", "ConversationBook.detachAgents",
            "ShelfController.syncPlugin", "ShelfController.closeStack", "ShelfStrip.populate", "QuarnUpdates.configure",
            "MailInbox.clear", "SlackConnection.clearSession", "QuarnQuestions.reset",
            "ShelfController.updateQuestionLayout" }));
}

TEST_F(PluginSwitching, QuarnOffAndOnAgain)
{
    // Chats, the loaded flag and the error start with non-default values, so the checks below can
    // tell that the switch cleared them.
    m().chats = QList<Chat> { session("q1") };
    m().loadedChats = true;
    m().quarnError = "alt";
    Conversation& bound = m().conversations->start("Terminal", "codex");
    // Detaching removes this binding but keeps the conversation, which is why it can still be read
    // through the list afterwards.
    bound.agentID = "q1|codex|/p";

    // No questions in the dock: no new layout.
    QStringList calls = switchCalls(QString("quarn"), false);
    EXPECT_TRUE(calls.contains("QuarnQuestions.reset"));
    EXPECT_FALSE(calls.contains("ShelfController.updateQuestionLayout"));
    EXPECT_FALSE(calls.contains("Model.refreshCalendar"));
    EXPECT_TRUE(m().chats->isEmpty());
    EXPECT_FALSE(m().loadedChats);
    EXPECT_TRUE(m().quarnError.isEmpty());
    EXPECT_FALSE(m().conversations->list.first().agentID);
    EXPECT_FALSE(m().quarnStream->running());

    // Switching on needs none of the clean-up: the stream is configured and the chats are loaded
    // anew.
    calls = switchCalls(QString("quarn"), true);
    EXPECT_EQ(calls,
        (QStringList { "Plugins.toggle quarn 1", "QuickTools.reconcile", "ShelfController.syncPlugin",
            "QuarnUpdates.configure", "Model.updateChats" }));
    EXPECT_TRUE(m().quarnStream->running());
}

TEST_F(PluginSwitching, AFullReloadRefreshesTheCalendar)
{
    EXPECT_EQ(switchCalls(std::nullopt, true),
        (QStringList { "Plugins.reload", "QuickTools.reconcile", "ShelfController.syncPlugin", "QuarnUpdates.configure",
            "Model.updateChats", "Model.refreshCalendar" }));
    // The calendar refresh hangs on the full reload, the chat update on quarn being active. With
    // quarn off, the first remains and the second goes.
    TestRegistry::deactivate("quarn");
    const QStringList calls = switchCalls(std::nullopt, true);
    EXPECT_TRUE(calls.contains("Model.refreshCalendar"));
    EXPECT_FALSE(calls.contains("Model.updateChats"));
}

// Quarn is active here, so the stream and the chats are skipped because of which plug-in was
// switched, not because quarn is off.
TEST_F(PluginSwitching, OtherPluginsLeaveTheStreamAlone)
{
    const QStringList calls = switchCalls(QString("fans"), false);
    EXPECT_FALSE(calls.contains("QuarnUpdates.configure"));
    EXPECT_FALSE(calls.contains("Model.updateChats"));
}

TEST_F(PluginSwitching, PagesOfSwitchedOffPluginsClose)
{
    struct Case {
        const char* name;
        std::function<void()> page;
        const char* plugin;
        // An empty route is the start page: the switch closed the page that was open.
        const char* routeAfter;
    };
    const Case cases[] = {
        { "slack off in a Slack room", [this] { m().reset("slackRoom", true, std::nullopt); }, "slack", "" },
        { "slack off on the set-up page", [this] { m().go("slackSetup"); }, "slack", "" },
        { "slack off elsewhere", [this] { m().go("jobs"); }, "slack", "jobs" },
        { "the open plug-in page's plug-in goes",
            [this] {
                TestRegistry::activate(TestRegistry::plugin("palette", { "farben" }));
                m().go("farben");
            },
            "palette", "" },
        { "another plug-in goes",
            [this] {
                TestRegistry::activate(TestRegistry::plugin("palette", { "farben" }));
                TestRegistry::activate(TestRegistry::plugin("awake", { "wach" }));
                m().go("farben");
            },
            "awake", "farben" },
    };
    for (const auto& c : cases) {
        TestRegistry::firstParty({ "slack" });
        // A status is set in every case, so that "slack off elsewhere" also shows it being cleared
        // although the jobs page stays open.
        m().slackStatus = QString("verbunden");
        c.page();
        m().reloadPlugins(QString(c.plugin), false);
        EXPECT_EQ(m().route(), c.routeAfter) << c.name;
        if (QString(c.plugin) == "slack") {
            EXPECT_TRUE(m().slackStatus().isEmpty()) << c.name;
        }
    }
}

class RefreshHooks : public PluginSwitching { };

TEST_F(RefreshHooks, TheTwoMinuteTimer)
{
    m().installRefreshHooks();
    struct Case {
        bool visible;
        bool asleep;
        bool refreshes;
    };
    // A refresh needs both a visible panel and an awake screen; the second and third case take
    // away one condition at a time.
    const Case cases[] = { { true, false, true }, { false, false, false }, { true, true, false } };
    for (const auto& c : cases) {
        shell.visible = c.visible;
        m().screenAsleep = c.asleep;
        serviceCalls.listen();
        // After 119 seconds the timer is one second short, so the single second below is what
        // fires it. The steps add up to 120, which keeps the next case in line with the timer.
        env.clock().advance(119);
        EXPECT_TRUE(serviceCalls.take().filter("refreshIfNeeded").isEmpty());
        serviceCalls.listen();
        env.clock().advance(1);
        EXPECT_EQ(serviceCalls.take().filter("refreshIfNeeded").size(), c.refreshes ? 1 : 0) << c.visible << c.asleep;
    }
}

TEST_F(RefreshHooks, SleepAndWake)
{
    m().installRefreshHooks();
    serviceCalls.listen();
    simScreens().sleep();
    EXPECT_TRUE(m().screenAsleep);
    EXPECT_EQ(serviceCalls.take(), (QStringList { "VoiceController.cancel", "QuarnUpdates.stop" }));
    serviceCalls.listen();
    simScreens().wake();
    EXPECT_FALSE(m().screenAsleep);
    // Just the first two calls are compared, so what follows the refresh on waking is left open.
    EXPECT_EQ(serviceCalls.take().mid(0, 2), (QStringList { "QuarnUpdates.configure", "Model.refreshIfNeeded" }));
}

} // namespace
