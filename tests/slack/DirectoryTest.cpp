// Connecting, the directory with its pages, the user names, labels, order,
// missing rights and the reset.
#include "SlackFixture.h"

namespace {

class Directory : public SlackTest {
protected:
    Directory()
    {
        identity();
        server.script("users.list", { FakeSlackReply::ok(page("members", {})) });
        // What polling asks once connected.
        server.script("conversations.info", { FakeSlackReply::ok() });
        server.script("conversations.history", { FakeSlackReply::ok(page("messages", {})) });
    }

    void identity(const QByteArray& scopes = {})
    {
        FakeSlackReply reply = FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } });
        if (!scopes.isEmpty())
            reply.header("x-oauth-scopes", scopes);
        server.script("auth.test", { reply });
    }

    void conversations(QList<FakeSlackReply> pages) { server.script("users.conversations", std::move(pages)); }

    SlackResult<QList<Record>> connect()
    {
        std::optional<SlackResult<QList<Record>>> result;
        box().connect("xoxp-secret-token", [&](SlackResult<QList<Record>> outcome) { result = std::move(outcome); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(SlackResult<QList<Record>> {});
    }

    std::optional<SlackError> loadDirectory()
    {
        std::optional<std::optional<SlackError>> result;
        box().directory(box().api, std::make_shared<SlackTask>(), [&](std::optional<SlackError> e) { result = e; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    QStringList labels()
    {
        QStringList list;
        for (const SlackRoom& room : box().rooms)
            list << box().label(room);
        return list;
    }
};

TEST_F(Directory, ConnectIdentifiesTheUserAndListsTheConversations)
{
    conversations({ FakeSlackReply::ok(page(
        "channels", { roomJSON("C1", "allgemein"), roomJSON("D1", {}, { { "user", "U1" }, { "is_im", true } }) })) });
    const auto result = connect();
    ASSERT_TRUE(result) << result.error.description().toStdString();
    EXPECT_EQ(box().me, "U0");
    EXPECT_EQ(box().team, "T1");
    ASSERT_EQ(result.value->size(), 2);
    EXPECT_EQ(result.value->at(0).id, "D1") << "direct conversations first";
    EXPECT_EQ(result.value->at(1).title, "#allgemein");
    EXPECT_TRUE(box().poll) << "polling starts";
    const FakeSlackRequest listed = server.of("users.conversations").first();
    EXPECT_EQ(listed.item("types"), "public_channel,private_channel,im,mpim") << "no grants reported: every type";
    EXPECT_EQ(listed.item("exclude_archived"), "true");
    EXPECT_EQ(listed.item("limit"), "200");
    EXPECT_FALSE(listed.has("cursor"));
}

TEST_F(Directory, AnAnswerWithoutUserOrTeamIsNoAccount)
{
    server.script("auth.test", { FakeSlackReply::ok({ { "user_id", "U0" } }) });
    const auto result = connect();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error.description(), "Slack-Konto nicht erkannt.");
    EXPECT_EQ(server.count("users.conversations"), 0);
}

TEST_F(Directory, TheTypesFollowTheGrantedReadScopes)
{
    struct Case {
        QByteArray scopes;
        const char* types;
    };
    const Case cases[] = {
        { "channels:read,im:read", "public_channel,im" },
        { "groups:read,mpim:read,chat:write", "private_channel,mpim" },
        { "", "public_channel,private_channel,im,mpim" },
    };
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("C1", "a") })) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scopes.toStdString());
        SlackAPI& api = client();
        api.scopes.clear();
        for (const QByteArray& scope : c.scopes.split(','))
            if (!scope.isEmpty())
                api.scopes.insert(QString::fromLatin1(scope));
        server.clearRequests();
        EXPECT_FALSE(loadDirectory());
        EXPECT_EQ(server.of("users.conversations").first().item("types"), c.types);
    }

    // Only history rights: nothing can be listed, and nothing is asked.
    client({ "channels:history", "im:history" });
    server.clearRequests();
    const std::optional<SlackError> error = loadDirectory();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Slack benötigt ein Leserecht für Channels oder Direktnachrichten.");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Directory, PagesUntilTheCursorRunsOutAndDropsArchivedRooms)
{
    conversations({
        FakeSlackReply::ok(
            page("channels", { roomJSON("C1", "eins"), roomJSON("C2", "alt", { { "is_archived", true } }) }, "A+/=")),
        FakeSlackReply::ok(page("channels", { roomJSON("C3", "drei", { { "is_archived", false } }) }, "B")),
        FakeSlackReply::ok(page("channels", { roomJSON("C1", "eins-neu") })),
    });
    client();
    EXPECT_FALSE(loadDirectory());
    const QList<FakeSlackRequest> sent = server.of("users.conversations");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_FALSE(sent[0].has("cursor"));
    EXPECT_EQ(sent[1].item("cursor"), "A+/=");
    EXPECT_EQ(sent[2].item("cursor"), "B");
    EXPECT_EQ(ids(box().rooms), QStringList({ "C3", "C1" })) << "the archived room never enters";
    EXPECT_EQ(labels(), QStringList({ "#drei", "#eins-neu" })) << "a later entry replaces the earlier";
    EXPECT_EQ(box().lastDirectory, env.clock().now());
}

TEST_F(Directory, ARepeatedCursorFailsAndKeepsTheFirstPages)
{
    conversations({
        FakeSlackReply::ok(page("channels", { roomJSON("C1", "Zeta"), roomJSON("C2", "alpha") }, "A")),
        FakeSlackReply::ok(page("channels", { roomJSON("D1", {}, { { "user", "U1" } }) }, "A")),
    });
    client();
    const std::optional<SlackError> error = loadDirectory();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Slack liefert dieselbe Seite erneut. Bitte aktualisieren.");
    EXPECT_EQ(server.count("users.conversations"), 2);
    // The first page was shown at once, in plain text order (capitals first).
    EXPECT_EQ(labels(), QStringList({ "#Zeta", "#alpha" }));
    EXPECT_EQ(box().lastDirectory, SlackInbox::distantPast);
}

TEST_F(Directory, AnEndlessCursorStopsAfterFiveHundredPages)
{
    // Every page names a new cursor: the directory ends with what the pages held.
    server.respond = [](const FakeSlackRequest& request) -> std::optional<FakeSlackReply> {
        if (request.method() != "users.conversations")
            return std::nullopt;
        const QString cursor = request.item("cursor");
        const QString id = "C" + QString::number(cursor.isEmpty() ? 0 : cursor.mid(1).toInt());
        const QString next = "p" + QString::number(cursor.isEmpty() ? 1 : cursor.mid(1).toInt() + 1);
        return FakeSlackReply::ok(page("channels", { roomJSON(id, id.toLower()) }, next));
    };
    client();
    EXPECT_FALSE(loadDirectory());
    EXPECT_EQ(server.count("users.conversations"), 500);
    EXPECT_EQ(box().rooms.size(), 500);
    EXPECT_EQ(box().lastDirectory, env.clock().now());
}

TEST_F(Directory, TheFinalOrderPutsDirectConversationsFirstAndComparesNumbers)
{
    conversations({
        FakeSlackReply::ok(page("channels", { roomJSON("C1", "b10"), roomJSON("C2", "B2") }, "next")),
        FakeSlackReply::ok(page("channels",
            { roomJSON("C3", "a"), roomJSON("D9", {}, { { "user", "U2" } }),
                roomJSON("G1", "mpdm-x--y-1", { { "is_mpim", true } }), roomJSON("DX") })),
    });
    client();
    EXPECT_FALSE(loadDirectory());
    EXPECT_EQ(labels(), QStringList({ "#DX", "U2", "x, y-1", "#a", "#B2", "#b10" }));
}

TEST_F(Directory, Labels)
{
    SlackUser jonas("U1");
    jonas.real_name = "Jonas Berg";
    box().users.insert("U1", jonas);
    struct Case {
        const char* name;
        SlackRoom room;
        const char* label;
    };
    SlackRoom knownDM("D1");
    knownDM.user = "U1";
    SlackRoom unknownDM("D2");
    unknownDM.user = "U5";
    SlackRoom group("G1", QStringLiteral("mpdm-x--y--z-1"));
    group.is_mpim = true;
    SlackRoom unnamedGroup("G2");
    unnamedGroup.is_mpim = true;
    const Case cases[] = {
        { "direct, user known", knownDM, "Jonas Berg" },
        { "direct, user not loaded", unknownDM, "U5" },
        { "group", group, "x, y, z-1" },
        { "group without name", unnamedGroup, "Gruppe" },
        { "channel", SlackRoom("C1", QStringLiteral("team")), "#team" },
        { "channel without name", SlackRoom("C2"), "#C2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box().label(c.room), QString::fromUtf8(c.label));
    }
}

TEST_F(Directory, UserNamesArriveAfterTheDirectory)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("D1", {}, { { "user", "U1" } }) })) });
    QJsonObject ida { { "id", "U1" }, { "name", "ida" } };
    server.script("users.list",
        {
            FakeSlackReply::ok(page("members", { QJsonObject { { "id", "U1" }, { "name", "old" } } }, "P")).held(),
            FakeSlackReply::ok(page("members", { ida }, "P")).held(),
        });
    const auto result = connect();
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value->first().title, "U1") << "the directory does not wait for names";
    // The room is open when the names arrive, page after page.
    showPage("slackRoom", "D1");
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }, 30));
        server.release();
    }
    ASSERT_TRUE(waitUntil([&] { return m().pageTitle == QStringLiteral("ida"); }, 30)) << m().pageTitle.toStdString();
    EXPECT_EQ(server.count("users.list"), 2) << "a repeated cursor ends the load quietly";
    EXPECT_EQ(box().label(box().rooms.first()), "ida");
    EXPECT_EQ(m().pageTitle, "ida");
    EXPECT_EQ(server.of("users.list").last().item("cursor"), "P");
    EXPECT_TRUE(box().warning().isEmpty());
}

TEST_F(Directory, WithoutUsersReadNamesFallBackToIds)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("D1", {}, { { "user", "U1" } }) })) });
    client({ "im:read", "im:history" });
    box().users.insert("U1", SlackUser("U1"));
    EXPECT_FALSE(loadDirectory());
    EXPECT_TRUE(box().users.isEmpty());
    drainEvents();
    EXPECT_EQ(server.count("users.list"), 0);
}

TEST_F(Directory, AFailedUserListLeavesAWarningAndTheDirectory)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("C1", "a") })) });
    server.script("users.list", { FakeSlackReply::json({ { "ok", false }, { "error", "fatal_error" } }) });
    // A successful poll would clear the warning before it is seen; this room is not polled.
    server.script(
        "conversations.history", { FakeSlackReply::json({ { "ok", false }, { "error", "not_in_channel" } }) });
    ASSERT_TRUE(connect());
    ASSERT_TRUE(waitUntil([&] { return !box().warning().isEmpty(); }, 30));
    EXPECT_EQ(box().warning(), "Profilnamen konnten nicht aktualisiert werden. Die Chats bleiben verfügbar.");
    EXPECT_EQ(box().rooms.size(), 1);
}

TEST_F(Directory, ASecondConnectWithinNinetySecondsSendsNothing)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("C1", "a") })) });
    ASSERT_TRUE(connect());
    drainEvents();
    server.clearRequests();
    env.clock().advance(89);
    const auto again = connect();
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value->size(), 1);
    drainEvents();
    EXPECT_EQ(server.count("auth.test") + server.count("users.conversations"), 0);

    box().warning = QStringLiteral("etwas");
    ASSERT_TRUE(connect());
    EXPECT_EQ(server.count("auth.test"), 1) << "with a warning it connects again";

    server.clearRequests();
    env.clock().advance(91);
    ASSERT_TRUE(connect());
    EXPECT_EQ(server.count("auth.test"), 1) << "after 90 seconds it connects again";
}

TEST_F(Directory, AnExpiredTokenResetsBeforeItIsReported)
{
    conversations({ FakeSlackReply::json({ { "ok", false }, { "error", "invalid_auth" } }) });
    box().rooms = { SlackRoom("C1", QStringLiteral("alt")) };
    box().warning = QStringLiteral("x");
    const auto result = connect();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error.description(), "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.");
    EXPECT_FALSE(box().api);
    EXPECT_TRUE(box().rooms.isEmpty());
    EXPECT_TRUE(box().me.isEmpty());

    // Any other failure leaves the state as it was.
    conversations({ FakeSlackReply::json({ { "ok", false }, { "error", "fatal_error" } }) });
    const auto other = connect();
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error.description(), "Slack · fatal_error");
    EXPECT_TRUE(box().api);
    EXPECT_EQ(box().me, "U0");
}

TEST_F(Directory, ANewerConnectSupersedesTheFirst)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("C1", "a") })) });
    server.script("auth.test", { FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } }).held() });
    int answers = 0;
    box().connect("xoxp-1", [&](SlackResult<QList<Record>>) { ++answers; });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    identity();
    const auto result = connect();
    ASSERT_TRUE(result);
    server.releaseAll();
    drainEvents();
    EXPECT_EQ(answers, 0) << "the superseded connection reports nothing";
}

TEST_F(Directory, MissingRights)
{
    EXPECT_TRUE(box().missing().isEmpty()) << "nothing reported, nothing missing";
    box().checkedScopes = QSet<QString> { "channels:read", "users:read" };
    const QStringList expected = { "channels:history", "groups:read", "groups:history", "im:read", "im:history",
        "mpim:read", "mpim:history", "files:read", "chat:write" };
    EXPECT_EQ(box().missing(), expected);
    client({ "channels:read", "users:read" });
    box().checkedScopes = QSet<QString> {};
    EXPECT_EQ(box().missing(), expected) << "the client's scopes count first";
}

TEST_F(Directory, ResetForgetsEverythingOfSlack)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("C1", "a") })) });
    ASSERT_TRUE(connect());
    const std::shared_ptr<SlackAPI> first = box().api;
    box().states["C1"].unread = true;
    box().previews.insert("C1", "x");
    box().active = box().timeline(box().rooms.first(), std::nullopt);
    box().threadID = QStringLiteral("1.1");
    shell.toast("Slack", "a", std::nullopt, QStringLiteral("C1"), std::nullopt, QImage());
    shell.toast("Slack", "b", std::nullopt, QStringLiteral("C2"), std::nullopt, QImage());
    shell.toast("Fertig", "Job", std::nullopt, std::nullopt, std::nullopt, QImage());
    NavigationPage slackPage;
    slackPage.route = "slack";
    slackPage.owner = QStringLiteral("slack");
    NavigationPage other;
    other.route = "jobs";
    NavigationPage other2;
    other2.route = "apps";
    m().history = QList<NavigationPage> { other, slackPage, other2, slackPage };

    box().reset();
    EXPECT_FALSE(box().api);
    EXPECT_FALSE(box().poll);
    EXPECT_TRUE(box().rooms.isEmpty());
    EXPECT_TRUE(box().states.isEmpty());
    EXPECT_TRUE(box().previews.isEmpty());
    EXPECT_TRUE(box().threads.isEmpty());
    EXPECT_FALSE(box().active);
    EXPECT_FALSE(box().threadID());
    EXPECT_TRUE(box().me.isEmpty());
    EXPECT_EQ(box().lastDirectory, SlackInbox::distantPast);
    ASSERT_EQ(shell.cards.size(), 1);
    EXPECT_EQ(shell.cards.first()->title, "Fertig");
    QStringList routes;
    for (const NavigationPage& page : m().history())
        routes << page.route;
    EXPECT_EQ(routes, QStringList({ "jobs", "apps" }));

    wall = 5000;
    ASSERT_TRUE(connect());
    EXPECT_NE(box().api, first);
    EXPECT_EQ(box().started, 5000);
}

TEST_F(Directory, NamesThatArriveAfterAResetChangeNothing)
{
    conversations({ FakeSlackReply::ok(page("channels", { roomJSON("D1", {}, { { "user", "U1" } }) })) });
    server.script("users.list", { FakeSlackReply::ok(page("members", { QJsonObject { { "id", "U1" } } })).held() });
    ASSERT_TRUE(connect());
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    box().reset();
    server.releaseAll();
    drainEvents();
    EXPECT_TRUE(box().users.isEmpty());
    EXPECT_TRUE(box().warning().isEmpty());
}

} // namespace
