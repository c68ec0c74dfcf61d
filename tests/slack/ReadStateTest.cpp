// The local read state of a conversation and the notices it raises.
#include "SlackFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "slack/SlackPrefs.h"

#include <QBuffer>

namespace {

const QString me = QStringLiteral("U0");

TEST(ReadState, FiveStepsFromOneState)
{
    const SlackMessage m100 = message("100.001", "U1", "alt");
    const SlackMessage m102 = message("102.001", "U1", "Hallo");
    const SlackMessage m103 = message("103.001", "U0", "ich");
    SlackReadState state { 99, 101, false, 0 };

    // An old message from someone else: unread, but older than the announce mark.
    EXPECT_FALSE(state.update({ m100 }, me, std::nullopt, false));
    EXPECT_TRUE(state.unread);
    EXPECT_DOUBLE_EQ(state.latest, 100.001);
    EXPECT_DOUBLE_EQ(state.notified, 101);

    // The newer message of someone else is announced, never the own newest one.
    const std::optional<SlackMessage> announced = state.update({ m103, m102, m100 }, me, std::nullopt, false);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->ts, "102.001");
    EXPECT_TRUE(state.unread);
    EXPECT_DOUBLE_EQ(state.latest, 103.001);
    EXPECT_DOUBLE_EQ(state.notified, 103.001);

    // Announced once only.
    EXPECT_FALSE(state.update({ m102, m103 }, me, std::nullopt, false));
    EXPECT_TRUE(state.unread);

    // Slack's own read mark reads it.
    EXPECT_FALSE(state.update({ m102, m103 }, me, 102.001, false));
    EXPECT_FALSE(state.unread);

    // Looking at it reads everything up to the newest.
    EXPECT_FALSE(state.update({ m102, m103 }, me, std::nullopt, true));
    EXPECT_DOUBLE_EQ(state.read, 103.001);
}

TEST(ReadState, FurtherCases)
{
    {
        SCOPED_TRACE("a stale page changes only the read mark");
        SlackReadState state { 99, 101, true, 110 };
        EXPECT_FALSE(state.update({ message("105", "U1") }, me, 106, false));
        EXPECT_DOUBLE_EQ(state.read, 106);
        EXPECT_DOUBLE_EQ(state.latest, 110);
        EXPECT_TRUE(state.unread);
    }
    {
        SCOPED_TRACE("a join note from someone else");
        SlackMessage join = message("200", "U1");
        join.subtype = "channel_join";
        SlackReadState state { 99, 101, false, 0 };
        EXPECT_FALSE(state.update({ join }, me, std::nullopt, false));
        EXPECT_FALSE(state.unread);
        EXPECT_DOUBLE_EQ(state.latest, 200);
        EXPECT_DOUBLE_EQ(state.notified, 200);
    }
    {
        SCOPED_TRACE("a message without user counts as someone else's");
        SlackMessage bot = message("200", "");
        bot.username = "deploy";
        SlackReadState state { 99, 101, false, 0 };
        const auto announced = state.update({ bot }, me, std::nullopt, false);
        ASSERT_TRUE(announced);
        EXPECT_EQ(announced->username, "deploy");
    }
    {
        SCOPED_TRACE("of two fresh messages with the same stamp the first in the page");
        SlackReadState state { 99, 101, false, 0 };
        const auto announced
            = state.update({ message("200", "U1", "erste"), message("200", "U2", "zweite") }, me, std::nullopt, false);
        ASSERT_TRUE(announced);
        EXPECT_EQ(announced->text, "erste");
    }
    {
        SCOPED_TRACE("unreadable stamps count as 0");
        SlackReadState state { 99, 101, false, 0 };
        EXPECT_FALSE(state.update({ message(" 200", "U1"), message("2e9", "U1") }, me, std::nullopt, false));
        EXPECT_FALSE(state.unread);
    }
}

class Notices : public SlackTest {
protected:
    Notices()
    {
        client();
        room = SlackRoom("C1", QStringLiteral("allgemein"));
        box().rooms = { room };
        box().started = 100;
        SlackUser jonas("U1");
        jonas.profile = SlackUser::Profile();
        jonas.profile->display_name = "Jonas";
        jonas.profile->image_72 = "https://avatars.slack-edge.com/u1_72.png";
        box().users.insert("U1", jonas);
    }
    std::optional<double> storedMark() { return pref().optNumber(QStringLiteral("slack.read.T1.U0.C1")); }

    SlackRoom room;
};

TEST_F(Notices, LookingAtAConversationStoresItsMark)
{
    int writes = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&pref(), &Defaults::changed, [&writes](const QString&) { ++writes; });
    box().apply(room, { message("150.5", "U1"), message("140", "U1") }, std::nullopt, true);
    ASSERT_TRUE(storedMark());
    EXPECT_DOUBLE_EQ(*storedMark(), 150.5);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(box().states["C1"].unread);
    EXPECT_TRUE(shell.toasts.isEmpty());

    box().apply(room, { message("150.5", "U1") }, std::nullopt, true);
    EXPECT_EQ(writes, 1) << "an unchanged mark is not written again";

    // Polling in the background never moves it.
    box().apply(room, { message("160", "U1") }, std::nullopt, false);
    EXPECT_DOUBLE_EQ(*storedMark(), 150.5);
    EXPECT_TRUE(box().states["C1"].unread);
    QObject::disconnect(counting);
}

TEST_F(Notices, AStoredMarkOutlivesTheStateAndWinsOverSlacks)
{
    box().started = 1000;
    pref().setNumber(QStringLiteral("slack.read.T1.U0.C1"), 150);
    SlackRoom withRemote = room;
    withRemote.last_read = "120";
    box().apply(withRemote, { message("140", "U1") }, std::nullopt, false);
    EXPECT_FALSE(box().states["C1"].unread) << "the stored mark 150 reads 140";

    box().states.clear();
    pref().remove(QStringLiteral("slack.read.T1.U0.C1"));
    box().apply(withRemote, { message("140", "U1") }, std::nullopt, false);
    EXPECT_TRUE(box().states["C1"].unread) << "Slack's mark 120 leaves 140 unread";
    EXPECT_TRUE(shell.toasts.isEmpty()) << "the backlog before the connection is never announced";

    box().states.clear();
    SlackRoom info("C1");
    info.last_read = "145";
    box().apply(withRemote, { message("140", "U1") }, info, false);
    EXPECT_FALSE(box().states["C1"].unread) << "the info's mark comes before the directory's";
}

TEST_F(Notices, SlacksCountHintsForAConversationWithoutMarks)
{
    SlackRoom info("C1");
    info.unread_count_display = 3;
    box().apply(room, { message("90", "U1") }, info, false);
    EXPECT_TRUE(box().states["C1"].unread);
    EXPECT_EQ(box().unread(), 1);

    box().states.clear();
    info.unread_count_display = 0;
    box().apply(room, { message("90", "U1") }, info, false);
    EXPECT_FALSE(box().states["C1"].unread);
}

TEST_F(Notices, ANewMessageRaisesOneCardPerConversation)
{
    box().apply(room, { message("200", "U1", "erste") }, std::nullopt, false);
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts[0].title, "Slack");
    EXPECT_EQ(shell.toasts[0].info, "Neue Nachricht · Unterhaltung öffnen");
    EXPECT_EQ(shell.toasts[0].room, "C1");
    EXPECT_FALSE(shell.toasts[0].sender);
    EXPECT_FALSE(shell.toasts[0].photo);
    EXPECT_EQ(box().previews.value("C1"), "Jonas · erste");
    EXPECT_GE(shell.badges, 1);

    box().apply(room, { message("201", "U1", "zweite"), message("200", "U1", "erste") }, std::nullopt, false);
    ASSERT_EQ(shell.toasts.size(), 2);
    EXPECT_EQ(shell.dismissed, QStringList { "C1" }) << "the earlier card goes first";
    EXPECT_EQ(shell.cards.size(), 1);
}

TEST_F(Notices, PreviewsShowConversationSenderTextAndACachedPortrait)
{
    SlackPrefs::previews.set(true);
    // A portrait that a view has loaded already.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(72, 72, QImage::Format_RGB32).save(&buffer, "PNG");
    server.script("/avatars.slack-edge.com/u1_72.png", { FakeSlackReply::raw(png, "image/png") });
    bool loaded = false;
    box().api->image("https://avatars.slack-edge.com/u1_72.png", false, nullptr, [&](QImage) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));

    box().apply(room, { message("200", "U1", "Hallo <@U1>") }, std::nullopt, false);
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts[0].title, "Slack · #allgemein");
    EXPECT_EQ(shell.toasts[0].info, "Jonas · Hallo @Jonas");
    EXPECT_EQ(shell.toasts[0].sender, "Jonas");
    EXPECT_TRUE(shell.toasts[0].photo);

    box().apply(room, { message("300", "U9", "wer?") }, std::nullopt, false);
    ASSERT_EQ(shell.toasts.size(), 2);
    EXPECT_FALSE(shell.toasts[1].photo) << "a sender without a loaded portrait has none";
}

TEST_F(Notices, MutedOrAsleepRaisesNothingButTheStateMoves)
{
    struct Case {
        const char* name;
        bool muted;
        bool asleep;
    };
    for (const Case& c : { Case { "muted", true, false }, Case { "asleep", false, true } }) {
        SCOPED_TRACE(c.name);
        box().states.clear();
        box().previews.clear();
        SlackPrefs::muted.set(c.muted);
        m().screenAsleep = c.asleep;
        const int badges = shell.badges;
        box().apply(room, { message("200", "U1", "psst") }, std::nullopt, false);
        EXPECT_TRUE(shell.toasts.isEmpty());
        EXPECT_TRUE(box().states["C1"].unread);
        EXPECT_EQ(box().previews.value("C1"), "Jonas · psst");
        EXPECT_GT(shell.badges, badges);
    }
}

TEST_F(Notices, AStalePageChangesNoPreviewAndRaisesNothing)
{
    box().apply(room, { message("200", "U1", "neu") }, std::nullopt, false);
    const int toasts = int(shell.toasts.size());
    const int badges = shell.badges;
    box().apply(room, { message("150", "U1", "alt") }, std::nullopt, false);
    EXPECT_EQ(box().previews.value("C1"), "Jonas · neu");
    EXPECT_EQ(shell.toasts.size(), toasts);
    EXPECT_EQ(shell.badges, badges) << "nothing changed that the panel shows";
    box().apply(room, {}, std::nullopt, false);
    EXPECT_EQ(box().previews.value("C1"), "Jonas · neu");
}

TEST_F(Notices, ReadMarkKeysTakeOnlyPlainIds)
{
    struct Case {
        const char* team;
        const char* user;
        const char* room;
        bool key;
    };
    const Case cases[] = {
        { "T1", "U0", "C1", true },
        { "", "", "C1", true },
        { "T1", "U0", "C1.x_y-z", true },
        { "T1", "U0", "C1/../x", false },
        { "T 1", "U0", "C1", false },
        { "T1", "U0\n", "C1", false },
        { "T1", "U0", "Cä", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(SlackPrefs::readMark(c.team, c.user, c.room).has_value(), c.key);
    }

    box().team = "T/1";
    box().apply(room, { message("200", "U1") }, std::nullopt, true);
    for (const QString& key : pref().keys())
        EXPECT_FALSE(key.startsWith("slack.read.")) << key.toStdString();
    EXPECT_FALSE(box().states["C1"].unread) << "the state itself still works";
}

} // namespace
