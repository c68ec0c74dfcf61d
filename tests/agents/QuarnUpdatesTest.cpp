// The Quarn event stream against the fake client: its "events" read from a FIFO
// the test writes, its refreshes counted by the client's "ls" calls, its timers
// on the test's clock.
#include "QuarnFixture.h"

#include "agents/AgentPrefs.h"
#include "plugins/Plugins.h"

#include <thread>

namespace {

QJsonObject status(const QString& state, const QJsonObject& extra = {})
{
    QJsonObject object { { "state", state } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

class QuarnStream : public QuarnTest {
protected:
    // Starts the stream and lets its first refresh (0.65 s after the start) run.
    void start()
    {
        openEvents();
        stream().configure();
        ASSERT_TRUE(stream().listening());
        ASSERT_TRUE(waitUntil([&] { return callsOf("events") == 1; }));
        pass(0.65);
        ASSERT_EQ(callsOf("ls"), 1);
    }
    // Sends lines and waits until the stream has read them all.
    void deliver(const QByteArray& bytes, quint64 sequence)
    {
        sendEvents(bytes);
        ASSERT_TRUE(waitUntil([&] { return stream().sequence() == sequence; })) << stream().sequence();
    }
    // Waits a moment for what the stream may still read.
    static void settle()
    {
        waitUntil([] { return false; }, 0.2);
    }
};

TEST_F(QuarnStream, RepeatedEventsCostNothing)
{
    listSessions({ terminal("a", "working", 1) });
    start();
    deliver(statusEvent("a", status("working", { { "turn", 1 } })), 1);
    deliver(statusEvent("a", status("working", { { "turn", 1 } })), 2);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 2) << "one refresh for both";

    // However late it comes, a repetition refreshes nothing.
    deliver(statusEvent("a", status("working", { { "turn", 1 } })), 3);
    pass(5);
    EXPECT_EQ(callsOf("ls"), 2);

    // In a waiting state a new message is news.
    deliver(statusEvent("a", status("idle", { { "turn", 1 }, { "msg", "Fertig?" } })), 4);
    deliver(statusEvent("a", status("idle", { { "turn", 1 }, { "msg", "Fertig?" } })), 5);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 3);
    deliver(statusEvent("a", status("idle", { { "turn", 1 }, { "msg", "Noch etwas?" } })), 6);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 4);
}

TEST_F(QuarnStream, HintsForTheDock)
{
    listSessions({ terminal("a", "idle", 3) });
    start();
    deliver(statusEvent("a", status("idle", { { "turn", 3 }, { "kind", "question" }, { "msg", "Weiter?" } })), 1);
    ASSERT_TRUE(stream().hints().contains("a"));
    const QuarnHint hint = stream().hints()["a"];
    EXPECT_EQ(hint, (QuarnHint { "idle", "question", "Weiter?", 3, 1 }));

    // A session at work again has no hint.
    deliver(statusEvent("a", status("working", { { "turn", 4 } })), 2);
    EXPECT_FALSE(stream().hints().contains("a"));

    // With the questions off, events still refresh but leave no hints.
    AgentPrefs::mute.set(true);
    deliver(statusEvent("a", status("done", { { "turn", 4 } })), 3);
    EXPECT_TRUE(stream().hints().isEmpty());
    AgentPrefs::mute.set(false);
    dock.active = false;
    deliver(statusEvent("a", status("blocked", { { "turn", 4 } })), 4);
    EXPECT_TRUE(stream().hints().isEmpty());
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 2);
}

TEST_F(QuarnStream, HintMatching)
{
    const auto chat = [](const QString& status, std::optional<int> turn) {
        return Chat { "a", "codex", "", status, turn, "", {}, "", 0, 0 };
    };
    const QuarnHint idle3 { "idle", "", "", 3, 1 };
    const QuarnHint blocked { "blocked", "", "", std::nullopt, 1 };
    EXPECT_TRUE(idle3.matches(chat("done", 3)));
    EXPECT_TRUE(idle3.matches(chat("idle", 3)));
    EXPECT_FALSE(idle3.matches(chat("done", 4)));
    EXPECT_FALSE(idle3.matches(chat("done", std::nullopt)));
    EXPECT_FALSE(idle3.matches(chat("blocked", 3)));
    EXPECT_TRUE(blocked.matches(chat("blocked", 9)));
    EXPECT_FALSE(blocked.matches(chat("done", 9)));

    // From an event: "status" stands in for "state", the message is cut.
    const QuarnHint made = QuarnHint::from(
        QJsonObject { { "status", "blocked" }, { "kind", 4 }, { "msg", QString(600, 'x') }, { "turn", 2.5 } }, 7);
    EXPECT_EQ(made, (QuarnHint { "blocked", "", QString(500, 'x'), std::nullopt, 7 }));
}

TEST_F(QuarnStream, LinesAcrossReadsAndBadLines)
{
    listSessions({ terminal("a", "idle", 1) });
    start();
    const QByteArray line = statusEvent("a", status("idle", { { "turn", 1 }, { "msg", "Weiter?" } }));
    const QByteArray body = line.chopped(1);
    sendEvents(body.left(20));
    settle();
    EXPECT_EQ(stream().sequence(), 0u) << "half a line waits";
    // A carriage return before the line feed is white space; an empty line nothing.
    deliver(body.mid(20) + "\r\n\n", 1);
    EXPECT_TRUE(stream().hints().contains("a"));
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 2);

    // A repetition refreshes nothing ...
    deliver(line, 2);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 2);
    // ... but after a line out of step everything known is forgotten (and the
    // list refreshed), so the same status again is news.
    sendEvents("kein JSON\n");
    settle();
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 3);
    deliver(line, 3);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 4);

    // Other events only refresh.
    sendEvents(R"({"params":{"type":"output","terminal":"a"}})"
               "\n");
    settle();
    EXPECT_EQ(stream().sequence(), 3u);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 5);
}

TEST_F(QuarnStream, EndlessLineIsDropped)
{
    listSessions({ terminal("a", "idle", 1) });
    start();
    // The pipe holds little: the writer waits for the stream to read.
    std::thread writer([this] {
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 5; ++i)
            sendEvents(chunk);
        // The rest of the long line fails as a line of its own; the next one counts.
        sendEvents("\n" + statusEvent("a", status("idle", { { "turn", 1 } })));
    });
    const bool read = waitUntil([&] { return stream().sequence() == 1; }, 30);
    writer.join();
    ASSERT_TRUE(read);
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 2);
}

// A listing forgets the sessions it does not name: their next event is news
// again. Those it names, listed or not (not live here), stay known.
TEST_F(QuarnStream, ASessionTheListingDoesNotNameIsForgotten)
{
    listSessions({ terminal("a", "working", 1), terminal("b", "working", 1, { { "state", "gone" } }) });
    start();
    quint64 sequence = 0;
    for (const char* address : { "a", "b", "geist" })
        deliver(statusEvent(address, status("working", { { "turn", 1 } })), ++sequence);
    EXPECT_EQ(stream().known(), 3);
    pass(0.65);
    ASSERT_EQ(callsOf("ls"), 2);
    EXPECT_EQ(stream().known(), 2);

    struct Case {
        const char* address;
        int refreshes;
    } cases[] = { { "a", 0 }, { "b", 0 }, { "geist", 1 } };
    for (const Case& c : cases) {
        const int before = callsOf("ls");
        deliver(statusEvent(c.address, status("working", { { "turn", 1 } })), ++sequence);
        pass(0.65);
        EXPECT_EQ(callsOf("ls") - before, c.refreshes) << c.address;
    }
}

// A client that floods the stream with new sessions: once a window of 0.65 s has
// brought its share, the rest waits in the pipe; each refresh forgets what its
// listing does not name; one refresh per window, and nothing grows with the flood.
TEST_F(QuarnStream, AFloodOfNewSessionsStaysBounded)
{
    listSessions({ terminal("a", "working", 1) });
    env.write("quarn/events-flood", "");
    stream().configure();
    ASSERT_TRUE(stream().listening());
    quint64 previous = 0;
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(waitUntil([&] { return stream().resting(); })) << "round " << round << ": reading never rested";
        const quint64 read = stream().sequence();
        settle();
        EXPECT_EQ(stream().sequence(), read) << "round " << round << ": read on while resting";
        EXPECT_LT(read - previous, 4000u) << "round " << round;
        previous = read;
        pass(0.65);
        EXPECT_EQ(callsOf("ls"), round);
        EXPECT_LT(stream().known(), 4000) << "round " << round << ": sessions nobody lists are kept";
    }
    EXPECT_TRUE(stream().listening());
}

TEST_F(QuarnStream, NeverTwoRefreshesAtOnce)
{
    listSessions({ terminal("a", "working", 1) });
    start();
    env.write("quarn/ls-delay", "2");
    deliver(statusEvent("a", status("working", { { "turn", 1 } })), 1);
    env.clock().advance(0.65);
    ASSERT_TRUE(model->listener);
    // Events keep coming while the slow refresh runs: the timer waits for it.
    for (int i = 0; i < 4; ++i) {
        deliver(statusEvent("a", status("working", { { "turn", 2 + i } })), quint64(2 + i));
        env.clock().advance(0.65);
    }
    EXPECT_TRUE(model->listener);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(callsOf("ls"), 2);
    env.clock().advance(0.65);
    EXPECT_TRUE(model->listener) << "the next refresh at the timer's first firing after the running one";
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(callsOf("ls"), 3);
    pass(5);
    EXPECT_EQ(callsOf("ls"), 3);
}

TEST_F(QuarnStream, RetryAndPollingWhileTheClientIsAway)
{
    listSessions({ terminal("a") });
    QFile::rename(QuarnClient::path(), env.path("quarnctl.away"));
    stream().configure();
    EXPECT_TRUE(stream().running());
    EXPECT_FALSE(stream().listening());
    pass(29);
    EXPECT_TRUE(model->quarnError.isEmpty());
    pass(1);
    EXPECT_TRUE(model->quarnError.startsWith(QuarnClient::path())) << "polled at the retry";
    EXPECT_FALSE(stream().listening());

    // Back again: the next retry listens, and the list follows 0.65 s later.
    QFile::rename(env.path("quarnctl.away"), QuarnClient::path());
    openEvents();
    pass(30);
    EXPECT_TRUE(stream().listening());
    EXPECT_EQ(callsOf("ls"), 0) << "no poll while the stream runs";
    pass(0.65);
    EXPECT_EQ(callsOf("ls"), 1);
    EXPECT_TRUE(model->quarnError.isEmpty());

    // The client ends: 30 s later it is started again.
    closeEvents();
    ASSERT_TRUE(waitUntil([&] { return !stream().listening(); }));
    openEvents();
    pass(29.5);
    EXPECT_EQ(callsOf("events"), 1);
    pass(0.5);
    EXPECT_TRUE(waitUntil([&] { return callsOf("events") == 2; }));
    EXPECT_TRUE(stream().listening());
}

TEST_F(QuarnStream, StoppedStreamIgnoresItsOldProcess)
{
    listSessions({ terminal("a") });
    start();
    deliver(statusEvent("a", status("idle", { { "msg", "Weiter?" } })), 1);
    sendEvents(statusEvent("a", status("working")));
    stream().stop();
    EXPECT_FALSE(stream().running());
    EXPECT_TRUE(stream().hints().isEmpty());
    EXPECT_EQ(env.clock().pending(), 0);
    stream().configure();
    ASSERT_TRUE(stream().listening());

    // The old process's end and output arrive after the new one started.
    ASSERT_TRUE(waitUntil([&] { return callsOf("events") == 2; }));
    settle();
    EXPECT_TRUE(stream().listening()) << "the old process's end is not the new one's";
    const quint64 before = stream().sequence();
    deliver(statusEvent("a", status("idle", { { "msg", "Weiter?" } })), before + 1);
    EXPECT_TRUE(stream().hints().contains("a")) << "the signatures went with the stop";
    pass(30);
    EXPECT_EQ(callsOf("events"), 2) << "no retry";
}

// End to end: the event's message becomes the dock's question at the refresh it
// leads to, without a terminal read.
TEST_F(QuarnStream, AnEventBecomesTheDocksQuestion)
{
    listSessions({ terminal("a", "working", 2) });
    start();
    ASSERT_EQ(listed(), QStringList { "a:0:0" });
    listSessions({ terminal("a", "blocked", 2) });
    deliver(statusEvent("a",
                status("blocked",
                    { { "turn", 2 }, { "kind", "permission" }, { "msg", "Darf ich npm install ausführen?" } })),
        1);
    pass(0.65);
    questions().waitForLookUps();
    drainEvents();
    ASSERT_EQ(questions().items->size(), 1);
    EXPECT_EQ(questions().current()->text, QStringLiteral("Darf ich npm install ausführen?"));
    EXPECT_EQ(questions().current()->chat.status, QStringLiteral("blocked"));
    EXPECT_EQ(callsOf("read"), 0);
    EXPECT_TRUE(stream().hints().isEmpty()) << "the refresh took the hint";

    // Back at work: the next refresh drops the question.
    listSessions({ terminal("a", "working", 3) });
    deliver(statusEvent("a", status("working", { { "turn", 3 } })), 2);
    pass(0.65);
    EXPECT_TRUE(questions().items->isEmpty());
}

TEST_F(QuarnStream, FollowsThePlugin)
{
    openEvents();
    stream().configure();
    ASSERT_TRUE(stream().listening());
    stream().configure();
    ASSERT_TRUE(waitUntil([&] { return callsOf("events") == 1; }));
    plugins().toggle("quarn", false);
    stream().configure();
    EXPECT_FALSE(stream().running());
    EXPECT_FALSE(stream().listening());
    pass(60);
    EXPECT_EQ(callsOf("events"), 1);
    EXPECT_EQ(callsOf("ls"), 0);
}

} // namespace
