// The inbox page's rows and chips, opening a conversation (its history and its
// toasts), and the line of an "--open-slack" start against the fake server.
#include "SlackFixture.h"

#include "base/LaunchOptions.h"
#include "panel/views/Card.h"
#include "platform/Secret.h"

namespace {

class Pages : public SlackTest {
protected:
    // D1: direct (flags absent), G1: group direct, P1: private channel, C1: public.
    void directory()
    {
        SlackRoom direct(QStringLiteral("D1"));
        SlackRoom group(QStringLiteral("G1"), QStringLiteral("mpdm-a--b"));
        group.is_mpim = true;
        SlackRoom secret(QStringLiteral("P1"), QStringLiteral("geheim"));
        secret.is_private = true;
        SlackRoom open(QStringLiteral("C1"), QStringLiteral("allgemein"));
        box().rooms = { direct, group, secret, open };
        box().states[QStringLiteral("G1")].unread = true;
        box().states[QStringLiteral("C1")].unread = true;
        box().previews[QStringLiteral("C1")] = QStringLiteral("Mira · Mittag?");
    }

    QStringList shown()
    {
        QStringList list;
        for (const Row& row : m().slackRows())
            list << row.icon + " " + row.title + " " + row.tag + (row.status.isEmpty() ? "" : " " + row.status);
        return list;
    }
};

TEST_F(Pages, TheChipsAndTheQueryNarrowTheRows)
{
    directory();
    struct Case {
        const char* chip;
        const char* query;
        QStringList rows;
    } cases[] = {
        { "Alles", "",
            { "person.fill #D1 ", "person.2.fill a, b Neu working", "lock.fill #geheim ",
                "number #allgemein Neu working" } },
        { "Ungelesen", "", { "person.2.fill a, b Neu working", "number #allgemein Neu working" } },
        { "Direkt", "", { "person.fill #D1 ", "person.2.fill a, b Neu working" } },
        { "Channels", "", { "lock.fill #geheim ", "number #allgemein Neu working" } },
        // The query looks at title, preview and tag.
        { "Alles", "mittag", { "number #allgemein Neu working" } },
        { "Alles", "neu", { "person.2.fill a, b Neu working", "number #allgemein Neu working" } },
        { "Channels", "  GEHEIM ", { "lock.fill #geheim " } },
        { "Direkt", "geheim", {} },
    };
    for (const Case& c : cases) {
        m().filter = QString::fromLatin1(c.chip);
        m().query = QString::fromLatin1(c.query);
        EXPECT_EQ(shown(), c.rows) << c.chip << " / " << c.query;
    }
}

TEST_F(Pages, OpeningFromAnotherPageGoesBackToTheInboxThenToThatPage)
{
    directory();
    m().go("settings");
    const SlackRoom room = box().rooms[3];
    m().openSlack(room);
    EXPECT_EQ(m().route(), "slackRoom");
    EXPECT_EQ(m().pageParam, "C1");
    EXPECT_EQ(m().pageTitle, "#allgemein");
    m().back();
    EXPECT_EQ(m().route(), "slack");
    m().back();
    EXPECT_EQ(m().route(), "settings");
}

TEST_F(Pages, OpeningFromTheInboxRemembersTheInboxOnce)
{
    directory();
    showPage("slack");
    const int before = int(m().history().size());
    m().slackRows().last().run();
    EXPECT_EQ(m().route(), "slackRoom");
    EXPECT_EQ(int(m().history().size()), before + 1);
    m().back();
    EXPECT_EQ(m().route(), "slack");
}

TEST_F(Pages, OpeningClearsThatConversationsToastsOnly)
{
    directory();
    for (const char* room : { "C1", "P1", "C1" })
        shell.toast("Slack", "neu", std::nullopt, QString::fromLatin1(room), std::nullopt, QImage());
    // A card click opens the conversation it announces.
    ASSERT_TRUE(shell.cards.first()->slackRoom());
    m().openSlack(box().rooms[3]);
    EXPECT_EQ(shell.dismissed, QStringList({ "C1", "C1" }));
    ASSERT_EQ(shell.cards.size(), 1);
    EXPECT_EQ(shell.cards.first()->slackRoom(), "P1");
}

TEST_F(Pages, NothingOpensWithThePluginOffOrForAnUnknownConversation)
{
    directory();
    shell.toast("Slack", "neu", std::nullopt, QStringLiteral("C1"), std::nullopt, QImage());
    m().go("settings");
    plugin(false);
    m().openSlack(box().rooms[3]);
    EXPECT_EQ(m().route(), "settings");
    plugin(true);
    m().openSlack(SlackRoom(QStringLiteral("C9")));
    EXPECT_EQ(m().route(), "settings");
    EXPECT_EQ(shell.cards.size(), 1);
}

class OpenSlackLine : public Pages {
protected:
    OpenSlackLine()
    {
        LaunchOptions options;
        options.openSlack = true;
        setLaunchOptions(options);
        shell.visible = true;
        FakeSlackReply identity = FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } });
        identity.header("x-oauth-scopes", "channels:read,channels:history,im:read,im:history,users:read");
        server.script("auth.test", { identity });
        server.script("users.conversations",
            { FakeSlackReply::ok(page("channels",
                { roomJSON("C1", "allgemein"), roomJSON("C2", "random"),
                    roomJSON("D1", {}, { { "user", "U1" }, { "is_im", true } }) })) });
        server.script("users.list", { FakeSlackReply::ok(page("members", {})) });
        server.script("conversations.info", { FakeSlackReply::ok() });
        server.script("conversations.history", { FakeSlackReply::ok(page("messages", {})) });
    }
    ~OpenSlackLine() override { setLaunchOptions(std::nullopt); }

    // Opens the inbox page and answers the line it printed once loaded.
    std::string open()
    {
        ::testing::internal::CaptureStdout();
        m().go("slack");
        const bool loaded = waitUntil([&] { return !m().loading(); }, 30);
        drainEvents();
        const std::string line = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(loaded);
        return line;
    }
};

TEST_F(OpenSlackLine, WithAStoredTokenItCountsTheConversations)
{
    secret("slack", QStringLiteral("xoxp-secret-token"));
    EXPECT_EQ(open(), "Slack ok channels 3 panel true\n");
    EXPECT_EQ(m().route(), "slack");
    ASSERT_FALSE(server.of("auth.test").isEmpty());
    EXPECT_EQ(server.of("auth.test").first().headers.value("authorization"), "Bearer xoxp-secret-token");
}

TEST_F(OpenSlackLine, WithoutATokenTheSetUpOpens)
{
    EXPECT_EQ(open(), "Slack setup channels 0 panel true\n");
    EXPECT_EQ(m().route(), "slackSetup");
    EXPECT_EQ(server.requests().size(), 0);
}

} // namespace
