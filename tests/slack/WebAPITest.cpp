// The Web API client against the fake Slack server: the request it sends, how it
// judges what comes back, the back-off, the scopes and what it never keeps.
#include "SlackFixture.h"

#include "slack/SlackPrefs.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

#include <cstdio>

namespace {

using Web = SlackTest;

TEST_F(Web, GetDropsEmptyParametersAndCarriesTheTokenOnlyInItsHeader)
{
    SlackAPI& api = client();
    server.script("conversations.history", { FakeSlackReply::ok() });
    const SlackAnswer answer = call(
        api, "conversations.history", { { "channel", "C1" }, { "limit", "15" }, { "cursor", "" }, { "latest", "" } });
    ASSERT_TRUE(answer) << answer.error.description().toStdString();
    const FakeSlackRequest& sent = server.requests().last();
    EXPECT_EQ(sent.verb, "GET");
    EXPECT_EQ(sent.path, "/slack.com/api/conversations.history") << "the built-in https base";
    EXPECT_EQ(sent.item("channel"), "C1");
    EXPECT_EQ(sent.item("limit"), "15");
    EXPECT_FALSE(sent.has("cursor"));
    EXPECT_FALSE(sent.has("latest"));
    EXPECT_EQ(sent.query.size(), 2);
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer xoxp-secret-token");
    EXPECT_FALSE(sent.target.contains("secret"));
    EXPECT_TRUE(sent.body.isEmpty());
}

TEST_F(Web, QueryValuesAreFullyPercentEncoded)
{
    SlackAPI& api = client();
    server.script("users.list", { FakeSlackReply::ok() });
    ASSERT_TRUE(call(api, "users.list", { { "cursor", "dXNl+cj0/VTA=&x=1" } }));
    const FakeSlackRequest& sent = server.requests().last();
    EXPECT_TRUE(sent.target.contains("cursor=dXNl%2Bcj0%2FVTA%3D%26x%3D1")) << sent.target.toStdString();
    EXPECT_EQ(sent.item("cursor"), "dXNl+cj0/VTA=&x=1");
    EXPECT_FALSE(sent.has("x"));
}

TEST_F(Web, PostMessageSendsEveryParameterAsJson)
{
    SlackAPI& api = client();
    server.script("chat.postMessage", { FakeSlackReply::ok({ { "ts", "5.5" } }) });
    const SlackAnswer answer
        = call(api, "chat.postMessage", { { "channel", "C1" }, { "text", "Grüße & <Tschüss>" }, { "thread_ts", "" } });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value->ts, "5.5");
    const FakeSlackRequest& sent = server.requests().last();
    EXPECT_EQ(sent.verb, "POST");
    EXPECT_TRUE(sent.query.isEmpty());
    EXPECT_EQ(sent.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer xoxp-secret-token");
    const QJsonObject body = sent.json();
    EXPECT_EQ(body.value("channel").toString(), "C1");
    EXPECT_EQ(body.value("text").toString(), "Grüße & <Tschüss>");
    EXPECT_TRUE(body.contains("thread_ts")) << "empty values stay in the body";
    EXPECT_EQ(body.size(), 3);
}

TEST_F(Web, StatusRules)
{
    struct Case {
        const char* name;
        FakeSlackReply reply;
        bool success;
        QString text;
    };
    const QByteArray notOk = R"({"ok":false})";
    const Case cases[] = {
        { "200 and ok", FakeSlackReply::ok(), true, "" },
        { "201 and ok", FakeSlackReply::json({ { "ok", true } }, 201), false, "Slack · HTTP 201" },
        { "503 without error", FakeSlackReply::raw(notOk, "application/json", 503), false, "Slack · HTTP 503" },
        { "missing scope",
            FakeSlackReply::json({ { "ok", false }, { "error", "missing_scope" }, { "needed", "chat:write" } }), false,
            "Slack-Recht fehlt · chat:write" },
        { "expired token", FakeSlackReply::json({ { "ok", false }, { "error", "token_revoked" } }), false,
            "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern." },
        { "no access", FakeSlackReply::json({ { "ok", false }, { "error", "not_in_channel" } }), false,
            "Kein Zugriff auf diese Unterhaltung." },
        { "another code", FakeSlackReply::json({ { "ok", false }, { "error", "fatal_error" } }), false,
            "Slack · fatal_error" },
        { "not JSON", FakeSlackReply::raw("<html>Bad gateway</html>", "text/html", 502), false,
            "Slack hat keine lesbare Antwort geliefert (HTTP 502). Bitte erneut versuchen." },
        { "JSON without ok", FakeSlackReply::json({ { "error", "x" } }), false,
            "Slack hat keine lesbare Antwort geliefert (HTTP 200). Bitte erneut versuchen." },
        { "a field of the wrong type", FakeSlackReply::json({ { "ok", true }, { "channels", "C1" } }), false,
            "Slack hat keine lesbare Antwort geliefert (HTTP 200). Bitte erneut versuchen." },
    };
    SlackAPI& api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("auth.test", { c.reply });
        const SlackAnswer answer = call(api, "auth.test");
        EXPECT_EQ(bool(answer), c.success);
        if (!answer) {
            EXPECT_EQ(answer.error.description(), c.text);
            EXPECT_FALSE(answer.error.description().contains("secret"));
        }
        server.clearRequests();
    }
}

TEST_F(Web, ARedirectIsNotFollowed)
{
    SlackAPI& api = client();
    server.script("auth.test",
        { FakeSlackReply::raw("", "text/html", 302)
                .header("Location", server.origin().toString().toUtf8() + "/elsewhere") });
    server.script("/elsewhere", { FakeSlackReply::ok() });
    const SlackAnswer answer = call(api, "auth.test");
    ASSERT_FALSE(answer);
    EXPECT_EQ(
        answer.error.description(), "Slack hat keine lesbare Antwort geliefert (HTTP 302). Bitte erneut versuchen.");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Web, RetryAfterSetsTheBackOffOfThatMethodAlone)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> header;
        double wait;
    };
    const Case cases[] = {
        { "zero", QByteArray("0"), 1 },
        { "negative", QByteArray("-4"), 1 },
        { "absent", std::nullopt, 60 },
        { "a date", QByteArray("Wed, 21 Oct 2026 07:28:00 GMT"), 60 },
        { "fractional", QByteArray("2.5"), 2.5 },
        { "an exponent", QByteArray("1e3"), 60 },
        { "huge", QByteArray("86400"), 3600 },
    };
    SlackAPI& api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackReply limited = FakeSlackReply::json({ { "ok", false }, { "error", "ratelimited" } }, 429);
        if (c.header)
            limited.header("Retry-After", *c.header);
        server.script("conversations.history", { limited });
        server.script("users.list", { FakeSlackReply::ok() });
        server.clearRequests();

        const SlackAnswer first = call(api, "conversations.history");
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error.description(), "Slack begrenzt gerade Anfragen. Bitte etwas später erneut versuchen.");
        EXPECT_FALSE(api.ready("conversations.history"));
        EXPECT_TRUE(api.ready("users.list"));
        EXPECT_TRUE(call(api, "users.list")) << "other methods stay callable";

        env.clock().advance(c.wait - 0.01);
        const SlackAnswer during = call(api, "conversations.history");
        EXPECT_TRUE(during.error.hasCode({ "ratelimited" }));
        EXPECT_EQ(server.count("conversations.history"), 1) << "nothing is sent during the back-off";

        env.clock().advance(0.01);
        EXPECT_TRUE(api.ready("conversations.history"));
        server.script("conversations.history", { FakeSlackReply::ok() });
        EXPECT_TRUE(call(api, "conversations.history"));
        EXPECT_EQ(server.count("conversations.history"), 2);
    }
}

TEST_F(Web, AuthTestReportsTheGrantedScopes)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> header;
        QSet<QString> scopes;
    };
    const Case cases[] = {
        { "trimmed pieces", QByteArray(" channels:read ,im:history,\tchat:write,, "),
            { "channels:read", "im:history", "chat:write" } },
        { "no header keeps what was known", std::nullopt, { "channels:read", "im:history", "chat:write" } },
        { "nothing between the commas", QByteArray(" , ,"), {} },
    };
    SlackAPI& api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackReply reply = FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } });
        if (c.header)
            reply.header("x-oauth-scopes", *c.header);
        server.script("auth.test", { reply });
        ASSERT_TRUE(call(api, "auth.test"));
        EXPECT_EQ(api.scopes, c.scopes);
    }

    // Only "auth.test" reports them, but also with another status than 200.
    server.script("users.list", { FakeSlackReply::ok().header("x-oauth-scopes", "users:read") });
    call(api, "users.list");
    EXPECT_TRUE(api.scopes.isEmpty());
    server.script("auth.test",
        { FakeSlackReply::json({ { "ok", false }, { "error", "x" } }, 500).header("x-oauth-scopes", "im:read") });
    EXPECT_FALSE(call(api, "auth.test"));
    EXPECT_EQ(api.scopes, QSet<QString> { "im:read" });
}

TEST_F(Web, AnAnswerAboveEightMebibytesIsCutOff)
{
    // A valid envelope padded with blanks to a given size.
    auto sized = [](qsizetype size, bool chunked) {
        QByteArray body = R"({"ok":true})";
        body += QByteArray(size - body.size(), ' ');
        FakeSlackReply reply = FakeSlackReply::raw(body, "application/json");
        reply.chunked = chunked;
        return reply;
    };
    SlackAPI& api = client();
    for (const bool chunked : { false, true }) {
        SCOPED_TRACE(chunked ? "unannounced" : "announced");
        server.script("auth.test", { sized(SlackAPI::answerLimit, chunked) });
        EXPECT_TRUE(call(api, "auth.test"));
        server.script("auth.test", { sized(SlackAPI::answerLimit + 1, chunked) });
        const SlackAnswer answer = call(api, "auth.test");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error.description(),
            "Slack hat keine lesbare Antwort geliefert (HTTP 200). Bitte erneut versuchen.");
    }
}

TEST_F(Web, AtMostFourTransfersAtATime)
{
    SlackAPI& api = client();
    server.script("users.list", { FakeSlackReply::ok().held() });
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        api.call(
            "users.list", {}, std::make_shared<SlackTask>(), [&](SlackAnswer answer) { answered += bool(answer); });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 4; }));
    for (int released = 0; released < 10; ++released) {
        server.release();
        ASSERT_TRUE(waitUntil([&] { return server.held() == std::min(4, 9 - released); }));
    }
    ASSERT_TRUE(waitUntil([&] { return answered == 10; }));
    EXPECT_EQ(server.peakInFlight(), 4);
    EXPECT_LE(server.peakConnections(), 4);
}

TEST_F(Web, KeepsNoCookies)
{
    SlackAPI& api = client();
    server.script("auth.test", { FakeSlackReply::ok().header("Set-Cookie", "b=session; Path=/; Secure") });
    ASSERT_TRUE(call(api, "auth.test"));
    ASSERT_TRUE(call(api, "auth.test"));
    EXPECT_FALSE(server.requests().last().headers.contains("cookie"));
}

TEST_F(Web, TransfersEndAfterEighteenQuietSeconds)
{
    SlackAPI& api = client();
    server.script("auth.test", { FakeSlackReply::ok().held() });
    std::optional<SlackAnswer> answer;
    api.call("auth.test", {}, std::make_shared<SlackTask>(), [&](SlackAnswer result) { answer = result; });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    env.clock().advance(17.9);
    drainEvents();
    EXPECT_FALSE(answer);
    env.clock().advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->error.description(), "Slack antwortet nicht rechtzeitig. Bitte erneut versuchen.");
}

TEST_F(Web, CancellingTheTaskStopsTheTransfer)
{
    SlackAPI& api = client();
    server.script("auth.test", { FakeSlackReply::ok().held() });
    auto task = std::make_shared<SlackTask>();
    std::optional<SlackAnswer> answer;
    api.call("auth.test", {}, task, [&](SlackAnswer result) { answer = result; });
    ASSERT_TRUE(waitUntil([&] { return server.held() == 1; }));
    task->cancel();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->error.isCancelled());
    EXPECT_TRUE(call(api, "users.list", {}, task).error.isCancelled()) << "a cancelled task sends nothing more";
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Web, AnUnreachableServerIsATransportFailure)
{
    SlackAPI& api = client();
    // A port nothing listens on.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    SlackAPI::routeToLoopback(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const SlackAnswer answer = call(api, "auth.test");
    SlackAPI::routeToLoopback(server.origin());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error.description(), "Slack ist nicht erreichbar. Bitte die Internetverbindung prüfen.");
}

TEST_F(Web, TheBaseSettingTakesOnlyAnotherHttpsWebApi)
{
    struct Case {
        const char* setting;
        const char* base;
    };
    const Case cases[] = {
        { "", "https://slack.com/api/" },
        { "https://corp.example/slack/api/", "https://corp.example/slack/api/" },
        { "https://corp.example/api", "https://corp.example/api/" },
        { "http://127.0.0.1:8080/api/", "https://slack.com/api/" },
        { "http://corp.example/api/", "https://slack.com/api/" },
        { "https://corp.example/other/", "https://slack.com/api/" },
        { "https://user:pw@corp.example/api/", "https://slack.com/api/" },
        { "https://corp.example/api/?x=1", "https://slack.com/api/" },
        { "file:///api/", "https://slack.com/api/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        SlackPrefs::apiBase.set(QString::fromUtf8(c.setting));
        EXPECT_EQ(SlackAPI::base().toString(), c.base);
    }

    SlackPrefs::apiBase.set(QStringLiteral("https://corp.example/slack/api/"));
    SlackAPI& api = client();
    server.script("auth.test", { FakeSlackReply::ok() });
    ASSERT_TRUE(call(api, "auth.test"));
    EXPECT_EQ(server.requests().last().path, "/corp.example/slack/api/auth.test");
}

// Run in a child of the test below, with "--queued-reply-at-exit" on its command
// line: the answer to a call is still queued when the program ends, and its
// callback holds the last reference to the client.
TEST_F(Web, ChildLeavesAReplyQueuedAtExit)
{
    if (!QCoreApplication::arguments().contains("--queued-reply-at-exit"))
        GTEST_SKIP() << "only inside the child of the test below";
    std::shared_ptr<SlackAPI> api = makeSlackAPI(QStringLiteral("xoxp-secret-token"));
    server.script("auth.test", { FakeSlackReply::ok() });
    ASSERT_TRUE(call(*api, "auth.test"));
    // One transfer just started, and the answer to a stopped call queued.
    api->call("auth.test", {}, std::make_shared<SlackTask>(), [](SlackAnswer) {});
    auto stopped = std::make_shared<SlackTask>();
    stopped->cancel();
    api->call("auth.test", {}, stopped, [api](SlackAnswer) {});
    api.reset();
    std::printf("queued\n");
    std::fflush(stdout);
}

TEST(WebExit, AReplyStillQueuedAtExitLetsTheProgramEnd)
{
    TestEnv env;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=Web.ChildLeavesAReplyQueuedAtExit", "--queued-reply-at-exit" });
    const bool ended = child.waitForFinished(60'000);
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended) << "the program hangs as it ends";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(child.readAllStandardOutput().contains("queued"));
}

TEST(WebLoopback, TheTestRouteGoesOnlyToTheLoopback)
{
    EXPECT_FALSE(SlackAPI::routeToLoopback(QUrl("http://192.168.1.4:80")));
    EXPECT_FALSE(SlackAPI::routeToLoopback(QUrl("http://slack.com")));
    EXPECT_FALSE(SlackAPI::routeToLoopback(QUrl("ftp://127.0.0.1:21")));
    EXPECT_TRUE(SlackAPI::routeToLoopback(QUrl("http://127.0.0.1:9")));
    EXPECT_TRUE(SlackAPI::routeToLoopback(std::nullopt));
}

TEST(SlackFailureText, DescriptionTable)
{
    struct Case {
        const char* code;
        const char* needed;
        const char* text;
        bool invalid;
    };
    const Case cases[] = {
        { "invalid_auth", "", "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.", true },
        { "account_inactive", "", "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.", true },
        { "token_revoked", "", "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.", true },
        { "token_expired", "", "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.", true },
        { "not_authed", "", "Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.", true },
        { "missing_scope", "im:history", "Slack-Recht fehlt · im:history", false },
        { "ratelimited", "", "Slack begrenzt gerade Anfragen. Bitte etwas später erneut versuchen.", false },
        { "channel_not_found", "", "Kein Zugriff auf diese Unterhaltung.", false },
        { "Invalid_Auth", "", "Slack · Invalid_Auth", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const SlackFailure failure { c.code, c.needed };
        EXPECT_EQ(failure.description(), QString::fromUtf8(c.text));
        EXPECT_EQ(failure.invalid(), c.invalid);
    }
}

} // namespace
