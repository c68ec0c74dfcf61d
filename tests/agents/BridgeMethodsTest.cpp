// The methods of the "bridge" script that the agents call, run as the program runs
// them (Node.js, the real script), against fake command-line programs on the
// search path and a fake Gemini server on 127.0.0.1; and the pages that load them.
#include "AgentsFixture.h"

#include "base/Failure.h"
#include "panel/Bridge.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>

namespace {

// Runs each method with the recording shell installed as the app shell, so that a row which hides
// the panel leaves a trace in shell.calls. Programs are found in .local/bin of the test's home
// directory; a test that writes no fake there sees the program as not installed.
class BridgeMethods : public AgentsTest {
protected:
    BridgeMethods()
    {
        shell.visible = shell.isActive = true;
        setAppShell(&shell);
    }
    // Unregisters the shell in the destructor body, while the member still exists; afterwards the
    // application would hold a dangling pointer.
    ~BridgeMethods() override { setAppShell(nullptr); }

    // A program of the test's own: saves its arguments, prints `out`, exits with `status`.
    void fakeProgram(const QString& name, const QByteArray& out, int status = 0, const QByteArray& err = {})
    {
        // Output and errors go into files that the script prints with cat, so JSON with quotes and
        // dollar signs needs no shell quoting.
        env.write(name + "-out", out);
        env.write(name + "-err", err);
        // The script finds its files through $HOME, which must therefore be the directory behind
        // env.path. The file of arguments is overwritten by each call, so it describes the last
        // one.
        env.write(".local/bin/" + name,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/" + name.toUtf8() + "-args\"\ncat \"$HOME/" + name.toUtf8()
                + "-out\"\ncat \"$HOME/" + name.toUtf8() + "-err\" >&2\nexit " + QByteArray::number(status) + "\n",
            true);
    }
    QStringList args(const QString& name) const
    {
        // One argument per line: an empty argument is dropped and one with a line break would
        // count as two, so compare only arguments that are neither.
        return QString::fromUtf8(readAll(env.path(name + "-args"))).split('\n', Qt::SkipEmptyParts);
    }
    static QString failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::exception& thrown) {
            return errorText(thrown);
        }
        // Returned when nothing was thrown; it equals no real message, so the comparison in the
        // test fails visibly.
        return QStringLiteral("(kein Fehler)");
    }

    RecordingShell shell;
};

TEST_F(BridgeMethods, GithubRepositoriesAsRecords)
{
    // The three entries cover a full record, a null description, which must become an empty text,
    // and an address that is not a web link, which must drop the whole entry.
    fakeProgram("gh",
        R"([{"nameWithOwner":"anna/notizen","description":"Meine Notizen","url":"https://github.com/anna/notizen","visibility":"PRIVATE"},
            {"nameWithOwner":"anna/web","description":null,"url":"https://github.com/anna/web","visibility":"PUBLIC"},
            {"nameWithOwner":"böse","description":"","url":"file:///etc/passwd","visibility":"PUBLIC"}])");
    const QList<Record> records = bridgeRecords("github", {});
    ASSERT_EQ(records.size(), 2) << "only web links";
    EXPECT_EQ(
        records[0], (Record { "anna/notizen", "Meine Notizen", "https://github.com/anna/notizen", "privat", {} }));
    EXPECT_EQ(records[1], (Record { "anna/web", "", "https://github.com/anna/web", "öffentlich", {} }));
    // Only the subcommand is fixed by position; the other arguments may change their order.
    EXPECT_EQ(args("gh").mid(0, 2), (QStringList { "repo", "list" }));
    EXPECT_TRUE(args("gh").contains("--json"));
}

TEST_F(BridgeMethods, PullRequestsThatWaitForAReview)
{
    fakeProgram("gh",
        R"([{"title":"Schnellere Suche","url":"https://github.com/team/app/pull/42","number":42,
             "repository":{"name":"app","nameWithOwner":"team/app"},"updatedAt":"2026-12-01T10:00:00Z"}])");
    const QList<Record> records = bridgeRecords("pr", {});
    ASSERT_EQ(records.size(), 1);
    // The second field joins the repository's full name and the number, "team/app" and 42 giving
    // "team/app#42"; the timestamp is cut to its day.
    EXPECT_EQ(records[0],
        (Record { "Schnellere Suche", "team/app#42", "https://github.com/team/app/pull/42", "2026-12-01", {} }));
    // The choice of pull requests is left to gh, so the flag is the only proof that the right ones
    // are asked for.
    EXPECT_TRUE(args("gh").contains("--review-requested=@me"));
}

TEST_F(BridgeMethods, GithubFailuresInGerman)
{
    // Has to come first: from the next step on a program named gh exists and this message can no
    // longer occur.
    EXPECT_EQ(failure([] { bridgeRecords("github", {}); }),
        QStringLiteral("GitHub CLI „gh“ nicht gefunden. Installieren und mit „gh auth login“ anmelden."));
    // On a non-zero exit the program's own error text is passed on as it is, untranslated, with
    // the line break at its end removed.
    fakeProgram("gh", "", 1, "To get started with GitHub CLI, please run:  gh auth login\n");
    EXPECT_EQ(failure([] { bridgeRecords("pr", {}); }),
        QStringLiteral("To get started with GitHub CLI, please run:  gh auth login"));
    // Here the exit status is 0, so the failure lies in reading the output and not in the program.
    fakeProgram("gh", "kein json");
    EXPECT_EQ(failure([] { bridgeRecords("github", {}); }), QStringLiteral("Antwort von gh nicht lesbar"));
}

TEST_F(BridgeMethods, ClaudeQuotaFromItsOwnTranscripts)
{
    // Checked before the transcript is written, because writing it creates the .claude directory.
    EXPECT_EQ(failure([] { bridgeRecords("claudeQuota", {}); }),
        QStringLiteral("Claude Code ist nicht eingerichtet (~/.claude fehlt)."));

    // One time for all entries and for the expected reset, so both sides are computed from the
    // same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto entry = [](const QDateTime& time, int input, int output) {
        return QStringLiteral(
            R"({"type":"assistant","timestamp":"%1","message":{"usage":{"input_tokens":%2,"output_tokens":%3}}})")
            .arg(time.toString(Qt::ISODateWithMs))
            .arg(input)
            .arg(output)
            .toUtf8();
    };
    // The last five hours hold 1000 + 200 and 300 + 0, together 1,500 tokens. The entry three days
    // old adds 5,000 for the week, giving 6,500; the one nine days old counts nowhere. The line
    // that is not JSON must be skipped without losing those after it.
    env.write(".claude/projects/-home-anna-app/a.jsonl",
        entry(now.addSecs(-2 * 3600), 1000, 200) + "\n" + entry(now.addSecs(-3600), 300, 0) + "\nkein json\n"
            + entry(now.addDays(-3), 5000, 0) + "\n" + entry(now.addDays(-9), 70000, 0) + "\n");
    const QList<Record> records = bridgeRecords("claudeQuota", {});
    ASSERT_EQ(records.size(), 2);
    // The window runs five hours from its oldest entry, not from the newest: begun two hours ago,
    // it resets three hours from now. It is shown in local time although the transcript is in UTC.
    const QString reset = now.addSecs(-2 * 3600 + 5 * 3600).toLocalTime().toString("HH:mm");
    EXPECT_EQ(records[0].title, QStringLiteral("5-Stunden-Fenster"));
    EXPECT_EQ(records[0].sub, QStringLiteral("1.500 Tokens · Rücksetzung ") + reset);
    EXPECT_EQ(records[1].sub, QStringLiteral("6.500 Tokens")) << "the last seven days only";
    EXPECT_EQ(records[1].info, QStringLiteral("lokal gezählt"));
}

TEST_F(BridgeMethods, CodexModelsOfAProfile)
{
    // Only the model at the top level counts; the one inside the [profiles.x] table must not
    // appear.
    env.write(".codex/config.toml", "model = \"gpt-5.1-codex\"\n[profiles.x]\nmodel = \"anderes\"\n");
    const QList<Record> models = bridgeRecords("codexModels", { { "id", "codex0" } });
    ASSERT_EQ(models.size(), 2);
    // The first record shows the configured model as additional information, the second offers the
    // same model under its own id.
    EXPECT_EQ(models[0].info, QStringLiteral("gpt-5.1-codex"));
    EXPECT_EQ(models[1].id, QStringLiteral("gpt-5.1-codex"));
    // An id that does not belong to a Codex profile is refused, and the message names it.
    EXPECT_EQ(failure([] {
        bridgeRecords("codexModels", { { "id", "claude0" } });
    }),
        QStringLiteral("Profil claude0 nicht gefunden. Profile neu laden."));
}

TEST_F(BridgeMethods, CodexDrawsIntoThePicturesFolder)
{
    // The program at this path is replaced by the script below, which also records how it was
    // called.
    installFakeAgent(env, "codex");
    // The fake reads the file name from the prompt and saves a picture under it.
    env.write(".local/bin/codex",
        R"(#!/usr/bin/env node
const fs = require("node:fs");
const input = fs.readFileSync(0, "utf8");
fs.writeFileSync(process.env.HOME + "/codex-call.json", JSON.stringify({ args: process.argv.slice(2), stdin: input,
  CODEX_HOME: process.env.CODEX_HOME, cwd: process.cwd() }));
const name = /unter dem Namen (\S+)/.exec(input)[1];
fs.writeFileSync(name, Buffer.from("iVBORw0KGgo=", "base64"));
console.log(JSON.stringify({ type: "item.completed", item: { type: "image_generation", saved_path: process.cwd() + "/" + name } }));
console.log(JSON.stringify({ type: "turn.completed" }));
)",
        true);
    const QString path
        = bridgeText("codexImage", { { "id", "codex0" }, { "model", "gpt-image" }, { "text", "Ein Leuchtturm" } });
    // The fake saves under a relative name, so the picture lands here only if the bridge starts
    // the program in this directory.
    const QString folder = env.path("Pictures/Delvane");
    EXPECT_TRUE(path.startsWith(folder + "/")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile());
    // Written by the fake before it saves the picture, so it tells how the program was started
    // even if a later step fails.
    const QJsonObject call = readObject(env.path("codex-call.json"));
    EXPECT_EQ(call["cwd"].toString(), folder);
    EXPECT_EQ(call["CODEX_HOME"].toString(), env.path(".codex"));
    EXPECT_TRUE(call["stdin"].toString().endsWith("Ein Leuchtturm")) << "the prompt on standard input, never in argv";
    QStringList argv;
    for (const QJsonValue& value : call["args"].toArray())
        argv << value.toString();
    // mid() takes the option together with the value behind it. If the option were missing,
    // indexOf would give -1 and mid at most one entry, which matches nothing.
    EXPECT_EQ(argv.mid(argv.indexOf("--sandbox"), 2), (QStringList { "--sandbox", "workspace-write" }));
    EXPECT_EQ(argv.mid(argv.indexOf("--model"), 2), (QStringList { "--model", "gpt-image" }));
    EXPECT_FALSE(argv.join(' ').contains("Leuchtturm"));
}

// Gemini's generateContent as far as "generate" uses it.
class FakeGemini {
public:
    FakeGemini()
    {
        // Port 0 lets the system choose a free one. The number is known only after listen(), which
        // is why the address is published at the end of the constructor.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes every waiting connection, since several may have arrived by the time the
            // signal is handled.
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        qputenv("DELVANE_GEMINI_URL", "http://127.0.0.1:" + QByteArray::number(server.serverPort()));
    }
    // Without this a later test in the same process would inherit the address of a server that is
    // gone.
    ~FakeGemini() { qunsetenv("DELVANE_GEMINI_URL"); }

    // Read when a request is complete, so a test can change status and reply between two calls.
    int status = 200;
    QByteArray reply;
    // The last complete request, split at the blank line; the next one overwrites it.
    QByteArray head, body;

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces. The buffer is shared by all readyRead calls of one
        // connection and lives as long as the handler that captures it.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The headers are not complete yet; the next readyRead tries again.
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // 4 is the length of the blank line's separator. With headers ending at 200 and a body
            // of 50 bytes, the answer waits until 254 bytes are there.
            if (buffer->size() < end + 4 + length)
                return;
            head = buffer->left(end);
            body = buffer->mid(end + 4, length);
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                + "Connection: close\r\nContent-Length: " + QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
            // Closes only after the pending reply has been written, as Connection: close promises.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    QTcpServer server;
};

// The bridge blocks; the fake server needs the event loop meanwhile.
QString generate(const BridgeOptions& options, QString& error)
{
    // The options are copied into the task, so it does not depend on the caller's object while it
    // runs on another thread.
    auto call = std::async(std::launch::async, [options] { return bridgeText("generate", options); });
    waitUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30);
    try {
        // get() throws the exception of the other thread again in this one, where it becomes the
        // message.
        return call.get();
    } catch (const std::exception& thrown) {
        // Set only on failure and never cleared here, so a caller that reuses the variable has to
        // clear it first.
        error = errorText(thrown);
        return {};
    }
}

TEST_F(BridgeMethods, GeminiImageWithTheKeyInAHeader)
{
    FakeGemini gemini;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // A text part stands before the image, so the method must look for the part that has image
    // data and not take the first.
    gemini.reply
        = R"({"candidates":[{"content":{"parts":[{"text":"Hier"},{"inlineData":{"mimeType":"image/png","data":")"
        + png.toBase64() + R"("}}]}}]})";
    QString error;
    const QString path
        = generate({ { "id", "gemini-3.1-flash-image" }, { "text", "Ein Fuchs" }, { "key", "GEHEIM-123" } }, error);
    ASSERT_EQ(error, QString());
    EXPECT_TRUE(path.startsWith(env.path("Pictures/Delvane/")));
    EXPECT_EQ(readAll(path), png);
    EXPECT_TRUE(gemini.head.startsWith("POST /v1beta/models/gemini-3.1-flash-image:generateContent HTTP/1.1"));
    // The whole head is lowered because the case of header names is free; the key is therefore
    // compared in lower case as well.
    EXPECT_TRUE(gemini.head.toLower().contains("x-goog-api-key: geheim-123"));
    // The first line is the request line with the path, where a key could be appended as a
    // parameter.
    EXPECT_FALSE(gemini.head.split('\n').first().contains("GEHEIM")) << "never in the address";
    EXPECT_EQ(QJsonDocument::fromJson(gemini.body)["contents"][0]["parts"][0]["text"].toString(),
        QStringLiteral("Ein Fuchs"));

    // The server repeats the key in its error; the message shown must have it replaced by an
    // ellipsis.
    gemini.status = 400;
    gemini.reply = R"({"error":{"code":400,"message":"API key GEHEIM-123 not valid."}})";
    generate({ { "id", "m" }, { "text", "x" }, { "key", "GEHEIM-123" } }, error);
    EXPECT_EQ(error, QStringLiteral("API key … not valid.")) << "the key never shows in a message";

    error.clear();
    // The server would still answer with the error from above. The different message shows that an
    // empty key is refused without using that answer.
    generate({ { "id", "m" }, { "text", "x" }, { "key", "" } }, error);
    EXPECT_EQ(error, QStringLiteral("Kein Gemini-Schlüssel gespeichert. Unter Einstellungen · Bilder eintragen."));
}

TEST_F(BridgeMethods, AskWithASkill)
{
    installFakeAgent(env, "claude");
    QDir().mkpath(env.path(".claude"));
    writeScenario(env, "claude",
        { { R"({"type":"result","subtype":"success","is_error":false,"result":"Antwort mit Skill","session_id":"s"})" } });
    env.write(".claude/skills/kurz/SKILL.md", "Antworte in einem Satz.");
    const QString answer = bridgeText("ask",
        { { "text", "Was ist Rust?" }, { "id", "claude0" }, { "skill", env.path(".claude/skills/kurz/SKILL.md") } });
    EXPECT_EQ(answer, QStringLiteral("Antwort mit Skill"));
    // The skill is passed as a path, but its content has to reach the prompt, with the question
    // after it at the very end.
    const QString prompt = readObject(env.path("claude-call.json"))["stdin"].toString();
    EXPECT_TRUE(prompt.contains("Antworte in einem Satz.")) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith("Was ist Rust?"));
}

TEST_F(BridgeMethods, QuotaAndGithubPages)
{
    // "quarn" is off: only Claude's quota is asked for.
    env.write(".claude/projects/p/a.jsonl", "");
    // An empty transcript is enough: the directory exists, so both windows are listed instead of
    // the message that Claude is not set up.
    model->go("kontingent");
    // go() returns before the records are there, so each load has to be waited for before the data
    // is read.
    EXPECT_TRUE(model->loading());
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }, 20));
    ASSERT_EQ(model->data.size(), 2);
    EXPECT_EQ(model->data[0].title, QStringLiteral("Claude · 5-Stunden-Fenster"));
    EXPECT_EQ(model->data[0].id, QString());
    EXPECT_EQ(model->rows().size(), 2);

    // A failing quota source becomes a row of its own, marked "Fehler", while the pull request
    // page below reports its failure in model->error.
    QDir(env.path(".claude")).removeRecursively();
    model->go("kontingent");
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }, 20));
    ASSERT_EQ(model->data.size(), 1);
    EXPECT_EQ(model->data[0],
        (Record { "Claude", "Claude Code ist nicht eingerichtet (~/.claude fehlt).", "", "Fehler", std::nullopt }));

    fakeProgram("gh",
        R"([{"nameWithOwner":"anna/notizen","description":"","url":"https://github.com/anna/notizen","visibility":"PUBLIC"}])");
    model->go("github");
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }, 20));
    const QList<Row> rows = model->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tag, QStringLiteral("öffentlich"));
    // Clears both recordings so that the next checks see only what running the row does: open the
    // link and hide the panel.
    simWorkspace().clearCalls();
    shell.calls.clear();
    rows[0].run();
    EXPECT_EQ(simWorkspace().calls(), QStringList { "openURL https://github.com/anna/notizen" });
    EXPECT_EQ(shell.calls, QStringList { "hide" });

    // Takes the fake away again, which brings back the state in which gh is not installed. The
    // rows of the page before must not remain beside the error.
    QFile::remove(env.path(".local/bin/gh"));
    model->go("pr");
    ASSERT_TRUE(waitUntil([&] { return !model->loading(); }, 20));
    EXPECT_TRUE(model->data.isEmpty());
    EXPECT_EQ(
        model->error, QStringLiteral("GitHub CLI „gh“ nicht gefunden. Installieren und mit „gh auth login“ anmelden."));
}

} // namespace
