// Slack's markup as readable text, the sender, the preview line and the rows.
#include "SlackFixture.h"

namespace {

using MessageText = SlackTest;

SlackUser named(const QString& id, const QString& display)
{
    SlackUser user(id);
    user.profile = SlackUser::Profile();
    user.profile->display_name = display;
    return user;
}

TEST_F(MessageText, PlainTable)
{
    box().users.insert("U0", named("U0", "Mira"));
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        { "Hallo <@U0> &amp; <#C|team>", "Hallo @Mira & #team" },
        { "<@U9> ist neu", "@U9 ist neu" },
        { "<@U0|alter name>", "@Mira" },
        { "<https://docs.example/a|Docs>", "Docs (https://docs.example/a)" },
        { "<https://docs.example/a>", "https://docs.example/a" },
        { "<mailto:a@b.example|Anna>", "Anna (mailto:a@b.example)" },
        { "<!here> und <!channel>", "@here und @channel" },
        { "<!subteam^S123|@devs>", "@subteam^S123" },
        { "<#C42>", "#C42" },
        { "<#C42|#allgemein#>", "#allgemein" },
        { "<x|y|z>", "y|z (x)" },
        { "<x|>", "x|" },
        { "<|x>", "|x" },
        { "<@U0|>", "@Mira" },
        { "<#C5|>", "#C5" },
        { "<||>", "<||>" },
        { "&amp;lt;", "&lt;" },
        { "&lt;b&gt; &quot;", "<b> &quot;" },
        { "a <b\nc> d", "a <b\nc> d" },
        { "3 < 4", "3 < 4" },
        { "<<@U0>>", "<@Mira>" },
        { "<https://a.example/?q=1&amp;r=2|A &amp; B>", "A & B (https://a.example/?q=1&r=2)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box().plain(message("1", "U1", QString::fromUtf8(c.text))), QString::fromUtf8(c.plain));
    }
    SlackMessage empty = message("1", "U1");
    empty.text.reset();
    EXPECT_EQ(box().plain(empty), "");
}

TEST_F(MessageText, SenderAndSummary)
{
    box().me = "U0";
    box().users.insert("U1", named("U1", "Jonas"));
    SlackMessage bot = message("1", "");
    bot.username = "deploy-bot";
    SlackMessage botWithUser = message("1", "U7");
    botWithUser.username = "deploy-bot";
    const SlackMessage nobody = message("1", "");
    SlackFile report;
    report.id = "F1";
    report.name = "report.pdf";
    SlackFile unnamed;
    unnamed.id = "F2";
    SlackMessage file = message("2", "U1", "");
    file.files = QList<SlackFile> { report, unnamed };
    SlackMessage unnamedFile = message("2", "U1", "");
    unnamedFile.files = QList<SlackFile> { unnamed, report };

    struct Case {
        const char* name;
        SlackMessage message;
        const char* sender;
        const char* summary;
    };
    const Case cases[] = {
        { "own", message("1", "U0", "ich"), "Du", "Du · ich" },
        { "known", message("1", "U1", "<@U0> schau"), "Jonas", "Jonas · @U0 schau" },
        { "unknown id", message("1", "U9", "x"), "U9", "U9 · x" },
        { "bot name", bot, "deploy-bot", "deploy-bot · hallo" },
        { "name before an unknown id", botWithUser, "deploy-bot", "deploy-bot · hallo" },
        { "nobody", nobody, "Slack", "Slack · hallo" },
        { "a file without text", file, "Jonas", "Jonas · report.pdf" },
        { "a file without name", unnamedFile, "Jonas", "Jonas · Anhang" },
        { "nothing at all", message("2", "U1", ""), "Jonas", "Jonas · Anhang" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box().sender(c.message), QString::fromUtf8(c.sender));
        EXPECT_EQ(box().summary(c.message), QString::fromUtf8(c.summary));
    }

    // 150 characters, counted as the user sees them, sender and " · " included.
    const QString summary = box().summary(message("3", "U1", QString(400, QLatin1Char('a'))));
    EXPECT_EQ(summary.size(), 150);
    EXPECT_TRUE(summary.startsWith("Jonas · aaa"));
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString many;
    for (int i = 0; i < 200; ++i)
        many += family;
    const QString cut = box().summary(message("4", "U1", many));
    EXPECT_EQ(cut, QStringLiteral("Jonas · ") + QString(many).left(family.size() * 142));
}

TEST_F(MessageText, RecordsFollowTheRooms)
{
    SlackRoom direct("D1");
    direct.user = "U1";
    SlackRoom privateRoom("C2", QStringLiteral("plan"));
    privateRoom.is_private = true;
    SlackRoom group("G3", QStringLiteral("mpdm-a--b-1"));
    group.is_mpim = true;
    const SlackRoom open("C4", QStringLiteral("allgemein"));
    box().rooms = { direct, group, privateRoom, open };
    box().previews.insert("C4", "Jonas · hi");
    box().states["C2"].unread = true;
    box().states["C4"].unread = false;

    const QList<Record> records = box().records();
    ASSERT_EQ(records.size(), 4);
    const QStringList titles = { records[0].title, records[1].title, records[2].title, records[3].title };
    EXPECT_EQ(titles, QStringList({ "U1", "a, b-1", "#plan", "#allgemein" }));
    EXPECT_EQ(records[0].sub, "Direktnachricht");
    EXPECT_EQ(records[1].sub, "Direktnachricht");
    EXPECT_EQ(records[2].sub, "Privater Channel");
    EXPECT_EQ(records[3].sub, "Jonas · hi");
    EXPECT_EQ(records[2].info, "Neu");
    EXPECT_EQ(records[3].info, "");
    EXPECT_EQ(records[0].id, "D1");
    EXPECT_FALSE(records[0].body.has_value());
}

} // namespace
