// The poll loop and its passes: the cadence, what is due, what is skipped, how
// failures end or slow it, and the registry of timelines.
#include "SlackFixture.h"

#include "slack/SlackPrefs.h"

namespace {

class Polling : public SlackTest {
protected:
    Polling()
    {
        server.script("conversations.info", { FakeSlackReply::ok() });
        server.script("conversations.history", { FakeSlackReply::ok(page("messages", {})) });
        server.script("users.conversations", { FakeSlackReply::ok(page("channels", {})) });
        // A directory that is fresh, so passes poll conversations.
        box().lastDirectory = 0;
    }

    void rooms(int count)
    {
        box().rooms.clear();
        for (int i = 0; i < count; ++i)
            box().rooms.append(SlackRoom(QStringLiteral("C%1").arg(i), QStringLiteral("raum%1").arg(i)));
    }

    // One pass, waited for.
    std::optional<SlackError> pass()
    {
        std::optional<std::optional<SlackError>> result;
        box().tick(box().api, std::make_shared<SlackTask>(), [&](std::optional<SlackError> e) { result = e; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    QStringList polled()
    {
        QStringList list;
        for (const FakeSlackRequest& request : server.of("conversations.history"))
            list << request.item("channel");
        return list;
    }

    // Moves the clock on and lets a pass that fell due run to its end: then only
    // the loop's wait is pending beside the model's own timers.
    void advance(double seconds)
    {
        env.clock().advance(seconds);
        settle();
    }
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return env.clock().pending() == base + 1; })) << env.clock().pending();
    }

    const int base = env.clock().pending();
};

TEST_F(Polling, WatchStartsOneLoopOnlyWhenAHistoryIsReadable)
{
    client();
    box().watch();
    EXPECT_FALSE(box().poll) << "no conversations";

    box().rooms = { SlackRoom("D1"), SlackRoom("C1") };
    box().api->scopes = { "channels:read", "mpim:history" };
    box().watch();
    EXPECT_FALSE(box().poll) << "no history right for any conversation";

    box().api->scopes = { "im:history" };
    box().watch();
    ASSERT_TRUE(box().poll);
    const SlackTaskRef loop = box().poll;
    box().watch();
    EXPECT_EQ(box().poll, loop);

    box().reset();
    client();
    rooms(1);
    box().watch();
    EXPECT_TRUE(box().poll) << "no grants known yet: the loop starts";
}

TEST_F(Polling, PassesEveryThreeSeconds)
{
    client();
    rooms(50);
    box().watch();
    settle();
    EXPECT_EQ(polled(), QStringList { "C0" });
    EXPECT_EQ(server.count("conversations.info"), 1);
    EXPECT_EQ(server.of("conversations.info").first().item("include_num_members"), "false");
    EXPECT_EQ(server.of("conversations.history").first().item("limit"), "15");

    advance(2.9);
    EXPECT_EQ(server.count("conversations.history"), 1);
    advance(0.1);
    EXPECT_EQ(server.count("conversations.history"), 2);
    advance(3);
    EXPECT_EQ(polled(), QStringList({ "C0", "C1", "C2" }));
}

TEST_F(Polling, MutedAndHiddenTheLoopSleepsTwentySecondsAndAsksNothing)
{
    SlackPrefs::muted.set(true);
    client();
    rooms(3);
    box().watch();
    settle();
    advance(60);
    EXPECT_TRUE(server.requests().isEmpty());

    // Woken at 60; the next wake is at 80, not 63.
    showPage("slack");
    advance(3);
    EXPECT_TRUE(server.requests().isEmpty());
    advance(17);
    EXPECT_EQ(server.count("conversations.history"), 1) << "the inbox on screen is polled even when muted";
}

TEST_F(Polling, MutedWithThePanelOnAnotherPageWakesOftenButAsksNothing)
{
    SlackPrefs::muted.set(true);
    client();
    rooms(3);
    showPage("jobs");
    box().watch();
    settle();
    advance(30);
    EXPECT_TRUE(server.requests().isEmpty());
    // Every 3 s: the inbox page opened at 30 is polled at 33.
    m().reset("slack", false, std::nullopt);
    advance(3);
    EXPECT_EQ(server.count("conversations.history"), 1);
}

TEST_F(Polling, NothingWhileTheScreensSleepOrThePluginIsOff)
{
    client();
    rooms(3);
    m().screenAsleep = true;
    box().watch();
    settle();
    advance(40);
    EXPECT_TRUE(server.requests().isEmpty());
    m().screenAsleep = false;
    advance(19);
    EXPECT_TRUE(server.requests().isEmpty()) << "asleep, the loop waits 20 s";
    advance(1);
    EXPECT_EQ(server.count("conversations.history"), 1);

    plugin(false);
    advance(30);
    EXPECT_EQ(server.count("conversations.history"), 1);
    EXPECT_TRUE(box().poll) << "the loop keeps running";
    plugin(true);
    advance(3);
    EXPECT_EQ(server.count("conversations.history"), 2);
}

TEST_F(Polling, WhenAConversationIsDue)
{
    struct Case {
        const char* name;
        const char* route;
        bool visible;
        double age;
        bool polled;
    };
    const Case cases[] = {
        { "inbox shown, 20 s", "slack", true, 20, false },
        { "inbox shown, 20.5 s", "slack", true, 20.5, true },
        { "panel hidden, 45 s", "slack", false, 45, false },
        { "panel hidden, 45.5 s", "slack", false, 45.5, true },
        { "another page, 30 s", "jobs", true, 30, false },
    };
    client();
    rooms(1);
    env.clock().advance(1000);
    box().lastDirectory = env.clock().now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(c.route);
        shell.visible = c.visible;
        box().lastPolled.insert("C0", env.clock().now() - c.age);
        server.clearRequests();
        EXPECT_FALSE(pass());
        EXPECT_EQ(server.count("conversations.history"), c.polled ? 1 : 0);
    }
}

TEST_F(Polling, TheConversationThatWaitedLongestComesFirst)
{
    client();
    rooms(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pass());
        env.clock().advance(1);
    }
    EXPECT_EQ(polled(), QStringList({ "C0", "C1", "C2" }));
    box().lastPolled.insert("C1", env.clock().now() - 500);
    env.clock().advance(50);
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled().last(), "C1");
    EXPECT_EQ(box().lastPolled.value("C1"), env.clock().now());
}

TEST_F(Polling, TheOpenConversationEverySixSecondsAndNothingElse)
{
    client();
    rooms(3);
    showPage("slackRoom", "C1");
    box().active = box().timeline(box().rooms[1], std::nullopt);
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled(), QStringList { "C1" });
    EXPECT_EQ(server.count("conversations.info"), 0) << "a pass that fetches it does nothing else";

    env.clock().advance(5.9);
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled(), QStringList({ "C1", "C0" })) << "before six seconds another conversation, never C1";
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled(), QStringList({ "C1", "C0", "C2" }));
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled().size(), 3);
    env.clock().advance(0.2);
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled().last(), "C1");
}

TEST_F(Polling, AConversationWithoutAccessIsSkippedFromThenOn)
{
    client();
    rooms(2);
    server.respond = [](const FakeSlackRequest& request) -> std::optional<FakeSlackReply> {
        if (request.method() == "conversations.history" && request.item("channel") == "C0")
            return FakeSlackReply::json({ { "ok", false }, { "error", "not_in_channel" } });
        return std::nullopt;
    };
    EXPECT_FALSE(pass());
    EXPECT_TRUE(box().failures.contains("C0"));
    EXPECT_TRUE(box().warning().isEmpty());
    env.clock().advance(100);
    EXPECT_FALSE(pass());
    env.clock().advance(100);
    EXPECT_FALSE(pass());
    EXPECT_EQ(polled(), QStringList({ "C0", "C1", "C1" }));
}

TEST_F(Polling, AnExpiredTokenResetsAndStops)
{
    client();
    rooms(2);
    server.script("conversations.history", { FakeSlackReply::json({ { "ok", false }, { "error", "token_expired" } }) });
    box().watch();
    ASSERT_TRUE(waitUntil([&] { return !box().api; }));
    EXPECT_EQ(box().warning(), "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.");
    EXPECT_FALSE(box().poll);
    EXPECT_TRUE(box().rooms.isEmpty());
    const qsizetype sent = server.requests().size();
    env.clock().advance(100);
    drainEvents();
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(env.clock().pending(), base) << "no wait of the loop is left";
}

TEST_F(Polling, AFailedPassWarnsAndTheLoopGoesOn)
{
    client();
    rooms(2);
    server.script("conversations.history",
        { FakeSlackReply::raw("<html>", "text/html", 502), FakeSlackReply::ok(page("messages", {})) });
    box().watch();
    settle();
    EXPECT_EQ(box().warning(), "Slack hat keine lesbare Antwort geliefert (HTTP 502). Bitte erneut versuchen.");
    advance(3);
    EXPECT_TRUE(box().warning().isEmpty()) << "the next good poll clears it";
}

TEST_F(Polling, AFailedDirectoryIsTriedAgainAfterTenMinutes)
{
    client();
    rooms(1);
    env.clock().advance(1000);
    box().lastDirectory = env.clock().now() - 601;
    server.script("users.conversations", { FakeSlackReply::json({ { "ok", false }, { "error", "fatal_error" } }) });
    const std::optional<SlackError> error = pass();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Slack · fatal_error");
    EXPECT_EQ(box().lastDirectory, env.clock().now());
    EXPECT_EQ(server.count("conversations.history"), 0);

    env.clock().advance(599);
    EXPECT_FALSE(pass());
    EXPECT_EQ(server.count("users.conversations"), 1);
    env.clock().advance(1.5);
    pass();
    EXPECT_EQ(server.count("users.conversations"), 2);

    // Not while the panel loads a page, however old the directory is.
    env.clock().advance(5000);
    m().loading = true;
    EXPECT_FALSE(pass());
    EXPECT_EQ(server.count("users.conversations"), 2);
}

TEST_F(Polling, AConversationInBackOffIsNotPolled)
{
    client();
    rooms(1);
    box().api->delays.insert("conversations.history", env.clock().now() + 10);
    EXPECT_FALSE(pass());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(box().warning().isEmpty());
}

TEST_F(Polling, AnAnswerForAConversationThatLeftIsDropped)
{
    client();
    rooms(2);
    server.script(
        "conversations.history", { FakeSlackReply::ok(page("messages", { messageJSON("1e9", "U1") })).held() });
    std::optional<std::optional<SlackError>> result;
    box().tick(box().api, std::make_shared<SlackTask>(), [&](std::optional<SlackError> e) { result = e; });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    box().rooms.removeFirst();
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(box().states.isEmpty());
}

TEST_F(Polling, PolledPagesReachTheReadState)
{
    client();
    rooms(1);
    box().started = 100;
    server.script("conversations.info",
        { FakeSlackReply::ok({ { "channel", roomJSON("C0", "raum0", { { "last_read", "150" } }) } }) });
    server.script("conversations.history",
        { FakeSlackReply::ok(page("messages", { messageJSON("200.5", "U1", "neu"), messageJSON("140", "U1") })) });
    EXPECT_FALSE(pass());
    ASSERT_TRUE(box().states.contains("C0"));
    EXPECT_DOUBLE_EQ(box().states["C0"].read, 150);
    EXPECT_TRUE(box().states["C0"].unread);
    EXPECT_EQ(box().unread(), 1);
    EXPECT_EQ(box().previews.value("C0"), "U1 · neu");
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts[0].room, "C0");
}

TEST_F(Polling, TheRegistryKeepsWhatIsLookedAtAndWhatHasADraft)
{
    const SlackRoom a("C1", QStringLiteral("a"));
    const SlackRoom b("C2", QStringLiteral("b"));
    const SlackRoom c("C3", QStringLiteral("c"));
    const std::shared_ptr<SlackTimeline> conversation = box().timeline(a, std::nullopt);
    EXPECT_EQ(box().timeline(a, std::nullopt), conversation);
    const std::shared_ptr<SlackTimeline> thread = box().timeline(a, QStringLiteral("5.5"));
    EXPECT_NE(thread, conversation);
    EXPECT_EQ(thread->parent, "5.5");
    EXPECT_EQ(box().timeline(a, std::nullopt), conversation) << "a thread keeps its conversation's timeline";

    conversation->draft = QStringLiteral("halb geschrieben");
    box().timeline(b, std::nullopt);
    EXPECT_EQ(box().timeline(a, std::nullopt), conversation) << "a draft survives leaving";

    box().active = box().timeline(b, std::nullopt);
    box().timeline(c, std::nullopt);
    EXPECT_EQ(box().threads.size(), 3) << "the draft, the active one and the new one";
    EXPECT_FALSE(box().threads.contains("C1/5.5"));
}

} // namespace
