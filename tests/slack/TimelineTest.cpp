// One conversation's or thread's timeline: merging, the gap rule, paging by
// cursor and by boundary, marking read, and sending.
#include "SlackFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"

namespace {

class Timeline : public SlackTest {
protected:
    Timeline()
    {
        client();
        box().rooms = { channel, direct };
    }

    std::shared_ptr<SlackTimeline> open(const SlackRoom& room, std::optional<QString> parent = std::nullopt)
    {
        auto timeline = box().timeline(room, parent);
        box().active = timeline;
        showPage("slackRoom", room.id);
        return timeline;
    }

    void fetch(SlackTimeline& timeline, bool older, bool background = false)
    {
        bool done = false;
        timeline.fetch(box(), older, background, nullptr, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(timeline.busy());
    }

    // The answer to the next history or replies page.
    void answer(const QStringList& stamps, const QString& cursor = {}, std::optional<bool> more = std::nullopt)
    {
        QJsonArray list;
        for (const QString& ts : stamps)
            list.append(messageJSON(ts, "U1", "m" + ts));
        QJsonObject fields = page("messages", list, cursor);
        if (more)
            fields.insert("has_more", *more);
        server.script("conversations.history", { FakeSlackReply::ok(fields) });
        server.script("conversations.replies", { FakeSlackReply::ok(fields) });
    }

    static QList<SlackMessage> stamped(const QStringList& stamps)
    {
        QList<SlackMessage> list;
        for (const QString& ts : stamps)
            list << message(ts, "U1");
        return list;
    }

    const SlackRoom channel { "C1", QStringLiteral("allgemein") };
    const SlackRoom direct { "D1" };
};

TEST_F(Timeline, MergeTable)
{
    struct Case {
        const char* name;
        bool thread;
        QStringList loaded;
        QStringList fetched;
        bool older;
        QStringList result;
    };
    const Case cases[] = {
        { "the newest page replaces its window", false, { "101", "102", "103", "103.5", "104" },
            { "105", "104", "103" }, false, { "101", "102", "103", "104", "105" } },
        { "an empty newest page leaves nothing", false, { "101", "102" }, {}, false, {} },
        { "a thread keeps what it has", true, { "101", "102" }, {}, false, { "101", "102" } },
        { "a thread only adds", true, { "101", "103" }, { "102" }, false, { "101", "102", "103" } },
        { "an older page only adds", false, { "103", "104" }, { "101", "103" }, true, { "101", "103", "104" } },
        { "numbers, not texts, order", false, {}, { "9.5", "10.25", "100" }, false, { "9.5", "10.25", "100" } },
        { "unreadable stamps count as 0", false, {}, { "5", "x" }, true, { "x", "5" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlackTimeline timeline(channel, c.thread ? std::optional<QString>("100") : std::nullopt);
        timeline.merge(stamped(c.loaded), true);
        timeline.merge(stamped(c.fetched), c.older);
        EXPECT_EQ(timestamps(timeline.messages()), c.result);
    }

    // A fresh copy of a message replaces the loaded one (edits, reply counts).
    SlackTimeline timeline(channel);
    timeline.merge({ message("103.001", "U0", "ich"), message("102.001", "U1", "Hallo") }, false);
    SlackMessage edited = message("102.001", "U1", "Hallo, bearbeitet");
    edited.reply_count = 2;
    timeline.merge({ edited, message("100.001", "U1", "alt") }, true);
    EXPECT_EQ(timestamps(timeline.messages()), QStringList({ "100.001", "102.001", "103.001" }));
    EXPECT_EQ(timeline.messages()[1].text, "Hallo, bearbeitet");
    EXPECT_EQ(timeline.messages()[1].reply_count, 2);
}

TEST_F(Timeline, TheNewestPageAndItsParameters)
{
    auto timeline = open(channel);
    answer({ "105", "104", "103" }, "next-page");
    fetch(*timeline, false);
    const FakeSlackRequest& sent = server.requests().last();
    EXPECT_EQ(sent.method(), "conversations.history");
    EXPECT_EQ(sent.item("channel"), "C1");
    EXPECT_EQ(sent.item("limit"), "15");
    EXPECT_FALSE(sent.has("cursor"));
    EXPECT_FALSE(sent.has("latest"));
    EXPECT_EQ(timestamps(timeline->messages()), QStringList({ "103", "104", "105" }));
    EXPECT_EQ(timeline->cursor(), "next-page");
    EXPECT_TRUE(timeline->hasMore());
    EXPECT_TRUE(timeline->problem().isEmpty());

    answer({ "102", "101" });
    fetch(*timeline, true);
    EXPECT_EQ(server.requests().last().item("cursor"), "next-page");
    EXPECT_EQ(timestamps(timeline->messages()), QStringList({ "101", "102", "103", "104", "105" }));
    EXPECT_TRUE(timeline->paged);
    EXPECT_FALSE(timeline->hasMore());

    const qsizetype sent2 = server.requests().size();
    fetch(*timeline, true);
    EXPECT_EQ(server.requests().size(), sent2) << "no further page: nothing is sent";
}

TEST_F(Timeline, TheGapRule)
{
    struct Case {
        const char* name;
        std::optional<bool> more;
        QString cursor;
        QStringList result;
        bool paged;
    };
    const Case cases[] = {
        { "more behind the page: it starts again", true, "", { "200", "201" }, false },
        { "a cursor counts as more", std::nullopt, "c", { "200", "201" }, false },
        { "nothing more: merged", false, "", { "101", "102", "200", "201" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box().threads.clear();
        auto timeline = open(channel);
        timeline->merge(stamped({ "101", "102" }), true);
        timeline->paged = true;
        answer({ "201", "200" }, c.cursor, c.more);
        fetch(*timeline, false);
        EXPECT_EQ(timestamps(timeline->messages()), c.result);
        EXPECT_EQ(timeline->paged, c.paged);
    }
}

TEST_F(Timeline, ARefreshAfterPagingLeavesThePagingAlone)
{
    auto timeline = open(channel);
    answer({ "105", "104" }, "c1");
    fetch(*timeline, false);
    answer({ "103", "102" }, "c2");
    fetch(*timeline, true);
    EXPECT_EQ(timeline->cursor(), "c2");
    answer({ "106", "105", "104" }, "other");
    fetch(*timeline, false);
    EXPECT_EQ(timestamps(timeline->messages()), QStringList({ "102", "103", "104", "105", "106" }));
    EXPECT_EQ(timeline->cursor(), "c2");
    EXPECT_TRUE(timeline->paged);

    // The same cursor again ends paging.
    answer({ "101" }, "c2");
    fetch(*timeline, true);
    EXPECT_EQ(timeline->cursor(), "");
    EXPECT_FALSE(timeline->hasMore());
}

TEST_F(Timeline, MoreWithoutACursorPagesOnFromTheBoundary)
{
    auto conversation = open(channel);
    answer({ "105", "103", "104" }, {}, true);
    fetch(*conversation, false);
    EXPECT_EQ(conversation->boundary(), "103") << "a conversation pages back from its oldest message";
    answer({ "102", "101" }, {}, true);
    fetch(*conversation, true);
    const FakeSlackRequest back = server.requests().last();
    EXPECT_EQ(back.item("latest"), "103");
    EXPECT_EQ(back.item("inclusive"), "false");
    EXPECT_FALSE(back.has("oldest"));
    EXPECT_EQ(conversation->boundary(), "101");
    answer({ "101" }, {}, true);
    fetch(*conversation, true);
    EXPECT_EQ(conversation->boundary(), "") << "a boundary that does not move ends paging";

    auto thread = open(channel, QStringLiteral("100"));
    answer({ "100", "100.2", "100.1" }, {}, true);
    fetch(*thread, false);
    EXPECT_EQ(server.requests().last().method(), "conversations.replies");
    EXPECT_EQ(server.requests().last().item("ts"), "100");
    EXPECT_EQ(thread->boundary(), "100.2") << "a thread pages forward from its newest reply";
    answer({ "100.3" });
    fetch(*thread, true);
    EXPECT_EQ(server.requests().last().item("oldest"), "100.2");
    EXPECT_EQ(server.requests().last().item("inclusive"), "false");
    EXPECT_FALSE(server.requests().last().has("latest"));
    EXPECT_EQ(timestamps(thread->messages()), QStringList({ "100", "100.1", "100.2", "100.3" }));
}

TEST_F(Timeline, WithoutTheHistoryRightNothingIsAsked)
{
    box().api->scopes = { "channels:read", "im:read", "chat:write" };
    auto conversation = open(channel);
    fetch(*conversation, false);
    EXPECT_TRUE(conversation->needsHistory());
    EXPECT_EQ(conversation->problem(), "Für den Verlauf fehlt channels:history");
    auto thread = open(direct, QStringLiteral("5"));
    fetch(*thread, false);
    EXPECT_EQ(thread->problem(), "Für den Verlauf fehlt im:history");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Timeline, FailuresLandInTheProblemLine)
{
    auto timeline = open(channel);
    answer({ "101" });
    fetch(*timeline, false);
    server.script("conversations.history",
        { FakeSlackReply::json({ { "ok", false }, { "error", "missing_scope" }, { "needed", "channels:history" } }) });
    fetch(*timeline, false);
    EXPECT_TRUE(timeline->needsHistory());
    EXPECT_EQ(timeline->problem(), "Slack-Recht fehlt · channels:history");
    server.script("conversations.history", { FakeSlackReply::raw("oops", "text/plain", 500) });
    fetch(*timeline, false);
    EXPECT_EQ(timeline->problem(), "Slack hat keine lesbare Antwort geliefert (HTTP 500). Bitte erneut versuchen.");
    EXPECT_EQ(timestamps(timeline->messages()), QStringList { "101" });
    answer({ "101", "102" });
    fetch(*timeline, false);
    EXPECT_TRUE(timeline->problem().isEmpty());

    // In its back-off a background refresh does nothing; one the user asked for says so.
    box().api->delays.insert("conversations.history", env.clock().now() + 30);
    const qsizetype sent = server.requests().size();
    fetch(*timeline, false, true);
    EXPECT_TRUE(timeline->problem().isEmpty());
    fetch(*timeline, false, false);
    EXPECT_EQ(timeline->problem(), "Slack begrenzt gerade Anfragen. Bitte etwas später erneut versuchen.");
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(Timeline, TheNewestPageOnScreenMarksTheConversationRead)
{
    box().started = 100;
    auto timeline = open(channel);
    answer({ "150", "120" });
    fetch(*timeline, false);
    EXPECT_DOUBLE_EQ(pref().number("slack.read.T1.U0.C1"), 150);
    EXPECT_FALSE(box().states["C1"].unread);
    EXPECT_EQ(box().previews.value("C1"), "U1 · m150");

    // Not when the page shows another conversation.
    pref().remove("slack.read.T1.U0.C1");
    m().pageParam = "D1";
    answer({ "160" });
    fetch(*timeline, false);
    EXPECT_FALSE(pref().contains("slack.read.T1.U0.C1"));
}

TEST_F(Timeline, AFetchThatWaitedAcrossAPostDropsItsAnswer)
{
    auto timeline = open(channel);
    server.script(
        "conversations.history", { FakeSlackReply::ok(page("messages", { messageJSON("101", "U1") })).held() });
    bool done = false;
    timeline->fetch(box(), false, false, nullptr, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    EXPECT_TRUE(timeline->busy());
    timeline->revision = QUuid::createUuid(); // what a post does
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(timeline->busy());
    EXPECT_TRUE(timeline->messages().isEmpty());
}

TEST_F(Timeline, SendPostsTheTrimmedDraftAndShowsItAtOnce)
{
    auto timeline = open(channel);
    server.script("chat.postMessage", { FakeSlackReply::ok({ { "ts", "300.1" } }) });
    timeline->draft = QStringLiteral("  Hallo zusammen \n");
    timeline->send(box());
    EXPECT_TRUE(timeline->sending());
    ASSERT_TRUE(waitUntil([&] { return !timeline->sending(); }));
    const QJsonObject body = server.requests().last().json();
    EXPECT_EQ(body.value("channel").toString(), "C1");
    EXPECT_EQ(body.value("text").toString(), "Hallo zusammen");
    EXPECT_FALSE(body.contains("thread_ts"));
    EXPECT_TRUE(timeline->draft().isEmpty());
    ASSERT_EQ(timeline->messages().size(), 1);
    EXPECT_EQ(timeline->messages().first().user, "U0");
    EXPECT_EQ(timeline->messages().first().text, "Hallo zusammen");
    EXPECT_EQ(box().previews.value("C1"), "Du · Hallo zusammen");

    // A reply in a thread leaves the conversation's preview.
    auto thread = open(channel, QStringLiteral("300.1"));
    server.script("chat.postMessage", { FakeSlackReply::ok({ { "message", messageJSON("300.2", "U0", "Antwort") } }) });
    thread->draft = QStringLiteral("Antwort");
    thread->send(box());
    ASSERT_TRUE(waitUntil([&] { return !thread->sending(); }));
    EXPECT_EQ(server.requests().last().json().value("thread_ts").toString(), "300.1");
    EXPECT_EQ(timestamps(thread->messages()), QStringList { "300.2" });
    EXPECT_EQ(box().previews.value("C1"), "Du · Hallo zusammen");

    // An answer with neither message nor ts: the draft goes, nothing is added.
    server.script("chat.postMessage", { FakeSlackReply::ok() });
    thread->draft = QStringLiteral("noch eine");
    thread->send(box());
    ASSERT_TRUE(waitUntil([&] { return !thread->sending(); }));
    EXPECT_TRUE(thread->draft().isEmpty());
    EXPECT_EQ(thread->messages().size(), 1);
}

TEST_F(Timeline, SendGuards)
{
    auto timeline = open(channel);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        { "an empty draft", [&] { timeline->draft = QString(); } },
        { "a blank draft", [&] { timeline->draft = QStringLiteral(" \n\t"); } },
        { "another route", [&] { m().reset("slack", false, std::nullopt); } },
        { "another conversation on the page", [&] { m().pageParam = "D1"; } },
        { "not the timeline on screen", [&] { box().active = box().timeline(direct, std::nullopt); } },
        { "the conversation left the directory", [&] { box().rooms = { direct }; } },
        { "the plug-in is off", [&] { plugin(false); } },
        { "no right to write", [&] { box().api->scopes = { "channels:history" }; } },
        { "no client", [&] { box().api = nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client();
        plugin(true);
        box().rooms = { channel, direct };
        box().active = timeline;
        showPage("slackRoom", "C1");
        timeline->draft = QStringLiteral("Hallo");
        c.arrange();
        timeline->send(box());
        EXPECT_FALSE(timeline->sending());
    }
    drainEvents();
    EXPECT_EQ(server.count("chat.postMessage"), 0);
}

TEST_F(Timeline, AFailedPostKeepsTheDraft)
{
    auto timeline = open(channel);
    server.script("chat.postMessage", { FakeSlackReply::json({ { "ok", false }, { "error", "not_in_channel" } }) });
    timeline->draft = QStringLiteral("Hallo");
    timeline->send(box());
    ASSERT_TRUE(waitUntil([&] { return !timeline->sending(); }));
    EXPECT_EQ(timeline->sendError(),
        "Kein Zugriff auf diese Unterhaltung. · Entwurf behalten. Vor erneutem Senden Verlauf prüfen.");
    EXPECT_EQ(timeline->draft(), "Hallo");

    // An answer that arrives after the token changed shows nothing and keeps the draft.
    server.script("chat.postMessage", { FakeSlackReply::ok({ { "ts", "5" } }).held() });
    timeline->send(box());
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    EXPECT_TRUE(timeline->sendError().isEmpty());
    client();
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !timeline->sending(); }));
    EXPECT_EQ(timeline->draft(), "Hallo");
    EXPECT_TRUE(timeline->messages().isEmpty());
    EXPECT_TRUE(timeline->sendError().isEmpty());
}

} // namespace
