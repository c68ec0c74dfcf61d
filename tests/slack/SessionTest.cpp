// The token session: one keychain read for every waiter, reads and writes that
// never overlap, the session's reset, the check of a saved token, and the token in
// a real keychain (gnome-keyring on a private session bus) across a restart.
#include "SlackFixture.h"

#include "base/Failure.h"
#include "panel/Bridge.h"
#include "platform/Keychain.h"
#include "platform/Platform.h"
#include "platform/Secret.h"
#include "platform/real/SecretServiceKeychain.h"
#include "support/SecretServiceSession.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// A keychain read that waits until the test lets it answer.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
};

class Session : public SlackTest {
protected:
    Session()
    {
        connection().readKey = [this] {
            ++reads;
            if (gate)
                gate->pass();
            QString value = stored;
            ++returned;
            return value;
        };
        connection().writeKey = [this](const QString& token) {
            ++writes;
            if (gate)
                gate->pass();
            written = token;
        };
    }
    ~Session() override
    {
        if (gate)
            gate->open();
    }

    SlackConnection& connection() { return *m().slack; }

    // Waits for the answer of one request.
    SlackConnection::Token key()
    {
        std::optional<SlackConnection::Token> answer;
        connection().withKey([&](SlackConnection::Token result) { answer = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(SlackConnection::Token {});
    }

    QString check()
    {
        std::optional<SlackConnection::Token> answer;
        connection().checkSaved([&](SlackConnection::Token result) { answer = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        if (!answer)
            return {};
        return *answer ? *answer->value : QStringLiteral("!") + answer->error.description();
    }

    SlackChannels load()
    {
        std::optional<SlackChannels> outcome;
        connection().channels([] {}, [&](SlackChannels result) { outcome = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(SlackChannels {});
    }

    QString stored = QStringLiteral("xoxp-secret-token");
    std::atomic<int> reads = 0;
    std::atomic<int> returned = 0;
    std::atomic<int> writes = 0;
    QString written;
    std::shared_ptr<Gate> gate;
};

TEST_F(Session, ThreeWaitersShareOneRead)
{
    QStringList answers;
    for (const char* name : { "erste", "zweite", "dritte" })
        connection().withKey([&answers, name](SlackConnection::Token token) {
            answers << QString::fromLatin1(name) + QLatin1Char('=') + token.value.value_or("?");
        });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(
        answers, QStringList({ "erste=xoxp-secret-token", "zweite=xoxp-secret-token", "dritte=xoxp-secret-token" }));
    EXPECT_EQ(reads, 1);
    // Known now: the next request is answered at once, without a read.
    bool atOnce = false;
    connection().withKey([&](SlackConnection::Token token) { atOnce = token.value == stored; });
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(reads, 1);
}

TEST_F(Session, AnEmptyKeychainMeansMissingAndIsReadAgainNextTime)
{
    stored.clear();
    const SlackChannels first = load();
    EXPECT_TRUE(first.missing);
    EXPECT_FALSE(first.failure);
    EXPECT_EQ(server.count("auth.test"), 0);
    load();
    EXPECT_EQ(reads, 2) << "an empty token is not kept";
}

TEST_F(Session, AFailingReadIsPassedOnAndNotKept)
{
    connection().readKey = [this]() -> QString {
        ++reads;
        throw Failure(QStringLiteral("Kein Zugriff auf den Schlüsselbund (-25291)"));
    };
    const SlackChannels outcome = load();
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->description(), "Kein Zugriff auf den Schlüsselbund (-25291)");
    EXPECT_FALSE(outcome.missing);
    key();
    EXPECT_EQ(reads, 2);
}

TEST_F(Session, StoreWhileAReadWaitsIsRefusedAndWritesNothing)
{
    gate = std::make_shared<Gate>();
    std::optional<SlackConnection::Token> read;
    connection().withKey([&](SlackConnection::Token token) { read = token; });
    std::optional<std::optional<SlackError>> refused;
    connection().store("xoxp-neu", [&](std::optional<SlackError> error) { refused = error; });
    ASSERT_TRUE(refused.has_value()) << "refused at once";
    ASSERT_TRUE(refused->has_value());
    EXPECT_EQ((*refused)->description(), "Bitte die laufende Schlüsselbund-Abfrage abschließen.");
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }));
    EXPECT_EQ(writes, 0);
}

TEST_F(Session, ARequestDuringAWriteFailsAtOnce)
{
    gate = std::make_shared<Gate>();
    std::optional<std::optional<SlackError>> stored;
    connection().store("xoxp-neu", [&](std::optional<SlackError> error) { stored = error; });
    std::optional<SlackConnection::Token> during;
    connection().withKey([&](SlackConnection::Token token) { during = token; });
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->error.description(), "Token wird gerade gespeichert.");
    EXPECT_EQ(reads, 0);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    EXPECT_FALSE(stored->has_value());
    EXPECT_EQ(written, "xoxp-neu");
    EXPECT_EQ(key().value, "xoxp-neu") << "a stored token is the session's";
    EXPECT_EQ(reads, 0);
}

TEST_F(Session, ClearingAnswersTheWaitersAndDropsTheLateRead)
{
    gate = std::make_shared<Gate>();
    QStringList answers;
    for (int i = 0; i < 2; ++i)
        connection().withKey([&answers](SlackConnection::Token token) {
            answers << (token ? *token.value : token.error.description());
        });
    connection().clearSession();
    EXPECT_EQ(
        answers, QStringList({ "Slack-Verbindung wurde zurückgesetzt.", "Slack-Verbindung wurde zurückgesetzt." }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return returned == 1; }));
    drainEvents();
    EXPECT_EQ(answers.size(), 2) << "the late read answers nobody";
    EXPECT_FALSE(connection().sessionKey) << "and is not kept";
}

TEST_F(Session, AWriteThatOutlivesTheSessionDoesNotAnswer)
{
    gate = std::make_shared<Gate>();
    bool answered = false;
    connection().store("xoxp-neu", [&](std::optional<SlackError>) { answered = true; });
    connection().clearSession();
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !connection().writing; }));
    drainEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(connection().sessionKey);
}

TEST_F(Session, StoringAnEmptyTokenDeletesItAndReportsItMissingWithoutARead)
{
    std::optional<std::optional<SlackError>> stored;
    connection().store("", [&](std::optional<SlackError> error) { stored = error; });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(connection().sessionKey, std::optional<QString>(""));
    EXPECT_TRUE(load().missing);
    EXPECT_EQ(reads, 0);
}

TEST_F(Session, AFailedWriteKeepsTheSessionAsItWas)
{
    connection().writeKey = [](const QString&) { throw Failure(QStringLiteral("Schlüsselbund-Fehler -61")); };
    std::optional<std::optional<SlackError>> stored;
    connection().store("xoxp-neu", [&](std::optional<SlackError> error) { stored = error; });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    ASSERT_TRUE(stored->has_value());
    EXPECT_EQ((*stored)->description(), "Schlüsselbund-Fehler -61");
    EXPECT_EQ(key().value, "xoxp-secret-token");
}

TEST_F(Session, CheckReportsTheGrantedHistories)
{
    struct Case {
        const char* scopes; // nullptr: no header
        QString report;
    } cases[] = {
        { nullptr, "Slack ist verbunden. Slack meldet keine vollständige Rechteliste." },
        { "users:read,im:history,channels:history", "Freigegebene Verläufe · channels:history, im:history" },
        { "users:read,chat:write", "Verbunden. Der Token hat noch keine Leserechte für Nachrichten." },
    };
    for (const Case& c : cases) {
        FakeSlackReply reply = FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } });
        if (c.scopes)
            reply.header("x-oauth-scopes", c.scopes);
        server.script("auth.test", { reply });
        EXPECT_EQ(check(), c.report) << (c.scopes ? c.scopes : "none");
    }
    EXPECT_EQ(box().checkedScopes(), QSet<QString>({ "users:read", "chat:write" }));
    EXPECT_FALSE(box().api) << "the check's own client is gone";

    server.script("auth.test", { FakeSlackReply::json({ { "ok", false }, { "error", "invalid_auth" } }) });
    const SlackFailure invalid { "invalid_auth", {} };
    EXPECT_EQ(check(), "!" + invalid.description());
}

TEST_F(Session, CheckWithoutATokenAsksForOne)
{
    stored.clear();
    EXPECT_EQ(check(), "!Bitte einen Slack-Token speichern.");
    EXPECT_EQ(server.count("auth.test"), 0);
}

TEST_F(Session, ClearingDuringACheckCancelsIt)
{
    server.script("auth.test", { FakeSlackReply::ok({ { "user_id", "U0" }, { "team_id", "T1" } }).held() });
    std::optional<SlackConnection::Token> answer;
    connection().checkSaved([&](SlackConnection::Token result) { answer = std::move(result); });
    ASSERT_TRUE(requested("auth.test", 1));
    connection().clearSession();
    server.release();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->error.isCancelled());
}

TEST_F(Session, TheTokenSurvivesARestartInTheRealKeychain)
{
    SecretServiceSession keyring;
    if (!keyring.start())
        GTEST_FAIL() << keyring.problem().toStdString();
    platform().setBackend(Backend::Real);
    ASSERT_NE(dynamic_cast<SecretServiceKeychain*>(&keychain()), nullptr);
    {
        SlackConnection first;
        std::optional<std::optional<SlackError>> stored;
        first.store("xoxp-1-überall", [&](std::optional<SlackError> error) { stored = error; });
        ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30));
        EXPECT_FALSE(stored->has_value()) << (*stored)->description().toStdString();
    }
    SlackConnection second;
    std::optional<SlackConnection::Token> read;
    second.withKey([&](SlackConnection::Token token) { read = std::move(token); });
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 30));
    EXPECT_EQ(read->value, "xoxp-1-überall");

    // An empty token deletes the entry: the next session finds none.
    std::optional<std::optional<SlackError>> deleted;
    second.store("", [&](std::optional<SlackError> error) { deleted = error; });
    ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }, 30));
    EXPECT_EQ(secret("slack"), "");
}

// The check of a new token runs "slackCheck" with the token on the script's
// standard input only: a stand-in Node.js records what it was given.
TEST_F(Session, TheNewTokenReachesTheCheckOnStandardInputOnly)
{
    editRegistry([](Plugins::Tables& tables) {
        tables.active[QStringLiteral("slack")].source = QByteArray("export async function slackCheck() {}");
    });
    const QString record = env.path("node-call");
    const QString node = env.home() + "/.local/bin/node";
    QDir().mkpath(QFileInfo(node).path());
    QFile script(node);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\n{ echo \"ARGS $*\"; env; echo STDIN; cat; } > '" + record.toUtf8()
        + "'\nprintf '%s' '\"Token gültig für mira. Alle drei Rechte vorhanden.\"'\n"));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString token = QStringLiteral("xoxp-111-222-geheim");
    EXPECT_EQ(SlackConnection().validate(token),
        "Token gültig für mira. Basisrechte vorhanden. /slack prüft zusätzlich die Rechte für Verläufe und Bilder.");
    QFile seen(record);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(seen.readAll());
    const qsizetype input = calls.indexOf("\nSTDIN\n");
    ASSERT_GE(input, 0);
    EXPECT_FALSE(calls.left(input).contains(token)) << "neither argv nor the environment";
    EXPECT_TRUE(calls.mid(input).contains(token));
    EXPECT_TRUE(calls.startsWith("ARGS ")) << calls.left(200).toStdString();
    EXPECT_TRUE(calls.contains("slackCheck"));
}

} // namespace
