// The real "dialog" script between the runner and fake agents: command-line
// programs of ours on the search path that print the real programs' line formats,
// and an Ollama server of ours on 127.0.0.1.
#include "AgentsFixture.h"

#include "agents/internal/ChatRunner.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace {

QJsonObject call(const TestEnv& env, const QString& name)
{
    return readObject(env.path(name + QStringLiteral("-call.json")));
}

QStringList arguments(const QJsonObject& call)
{
    QStringList list;
    for (const QJsonValue& value : call["args"].toArray())
        list << value.toString();
    return list;
}

class Dialog : public AgentsTest {
protected:
    Dialog()
    {
        installFakeAgent(env, QStringLiteral("codex"));
        installFakeAgent(env, QStringLiteral("claude"));
    }
    const Line& answer() { return conversation().lines.last(); }
};

const QString codexThread = QStringLiteral(R"({"type":"thread.started","thread_id":"0199a2b4-thread"})");
QString codexMessage(const QString& text)
{
    return QStringLiteral(R"({"type":"item.completed","item":{"id":"item_1","type":"agent_message","text":"%1"}})")
        .arg(text);
}
const QString codexTurnDone = QStringLiteral(R"({"type":"turn.completed","usage":{"input_tokens":10}})");

TEST_F(Dialog, CodexNewThenResumedThread)
{
    writeScenario(env, "codex",
        { { codexThread, R"({"type":"turn.started"})",
            R"({"type":"item.started","item":{"id":"item_0","type":"reasoning","text":""}})", codexMessage("Erst"),
            codexMessage("Dann"), codexTurnDone } });
    ask(codexProfile(), QStringLiteral("Hallo Codex"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(answer().text, QStringLiteral("Erst\n\nDann"));
    EXPECT_EQ(conversation().thread, QStringLiteral("0199a2b4-thread"));
    QJsonObject first = call(env, "codex");
    EXPECT_EQ(arguments(first),
        (QStringList { "exec", "--json", "--skip-git-repo-check", "--sandbox", "read-only", "--", "-" }));
    EXPECT_EQ(first["stdin"].toString(), QStringLiteral("Hallo Codex"));
    EXPECT_EQ(first["CODEX_HOME"].toString(), QStringLiteral("/codex-home"));

    conversation().model = QStringLiteral("gpt-5-codex");
    book->setDraft(QStringLiteral("Weiter"));
    book->send(*model);
    ASSERT_TRUE(settled());
    QJsonObject second = call(env, "codex");
    EXPECT_EQ(arguments(second),
        (QStringList { "exec", "resume", "--json", "--skip-git-repo-check", "--model", "gpt-5-codex", "--",
            "0199a2b4-thread", "-" }));
    EXPECT_EQ(second["stdin"].toString(), QStringLiteral("Weiter")) << "Codex gets no history";
}

TEST_F(Dialog, CodexFailures)
{
    struct Case {
        const char* name;
        AgentScenario scenario;
        QString detail;
    };
    const Case cases[] = {
        { "turn failed", { { codexThread, R"({"type":"turn.failed","error":{"message":"Kontingent erschöpft"}})" } },
            "Kontingent erschöpft" },
        { "exit without a turn", { { codexThread, R"({"type":"error","message":"stream disconnected"})" }, 1 },
            "stream disconnected" },
        { "exit with nothing", { {}, 2 }, "codex beendet (Status 2)" },
    };
    for (const Case& c : cases) {
        writeScenario(env, "codex", c.scenario);
        ask(codexProfile(), QStringLiteral("Frage"));
        ASSERT_TRUE(settled()) << c.name;
        EXPECT_EQ(conversation().detail, c.detail) << c.name;
        EXPECT_EQ(conversation().draft, QStringLiteral("Frage")) << c.name;
    }
    QFile::remove(env.path(".local/bin/codex"));
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QStringLiteral("codex nicht gefunden. CLI installieren und anmelden."));
}

TEST_F(Dialog, ClaudeStreamsWithHistoryAndSession)
{
    writeScenario(env, "claude",
        { { R"({"type":"system","subtype":"init","session_id":"5c1e-session","tools":[]})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Gu"}}})",
            R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ten Tag"}}})",
            R"({"type":"assistant","message":{"content":[{"type":"text","text":"Guten Tag"}]},"session_id":"5c1e-session"})",
            R"({"type":"result","subtype":"success","is_error":false,"result":"Guten Tag","session_id":"5c1e-session"})" } });
    book->select(claudeProfile(), true);
    conversation().lines = { Line { QUuid::createUuid(), true, "Vorher" }, Line { QUuid::createUuid(), false, "Ja" } };
    book->setDraft(QStringLiteral("Und nun?"));
    book->send(*model);
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(answer().text, QStringLiteral("Guten Tag"));
    EXPECT_EQ(conversation().thread, QStringLiteral("5c1e-session"));
    QJsonObject first = call(env, "claude");
    EXPECT_EQ(arguments(first),
        (QStringList { "-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages" }));
    EXPECT_EQ(first["CLAUDE_CONFIG_DIR"].toString(), QStringLiteral("/claude-home"));
    EXPECT_EQ(first["stdin"].toString(),
        QStringLiteral("Bisheriges Gespräch:\nNutzer: Vorher\nAssistent: Ja\n\nNutzer: Und nun?"));

    writeScenario(env, "claude",
        { { R"({"type":"result","subtype":"error_max_turns","is_error":true,"session_id":"5c1e-session"})" } });
    book->setDraft(QStringLiteral("Noch was"));
    book->send(*model);
    ASSERT_TRUE(settled());
    EXPECT_EQ(arguments(call(env, "claude")).mid(5), (QStringList { "--resume", "5c1e-session" }));
    EXPECT_EQ(call(env, "claude")["stdin"].toString(), QStringLiteral("Noch was")) << "the session knows the rest";
    EXPECT_EQ(conversation().detail, QStringLiteral("Claude-Anfrage fehlgeschlagen (error_max_turns)"));
}

TEST_F(Dialog, CodexGetsTheImage)
{
    writeScenario(env, "codex", { { codexMessage("Ein Hund"), codexTurnDone } });
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    env.write("bild.png", png);
    book->select(codexProfile(), true);
    book->setFile(QUrl::fromLocalFile(env.path("bild.png")));
    book->setDraft(QStringLiteral("Was ist das?"));
    book->send(*model);
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer().text, QStringLiteral("Ein Hund"));
    const QStringList args = arguments(call(env, "codex"));
    const qsizetype at = args.indexOf("--image");
    ASSERT_GE(at, 0);
    EXPECT_EQ(args[at + 1], env.path("bild.png"));
    EXPECT_EQ(call(env, "codex")["stdin"].toString(), QStringLiteral("Was ist das?"));
    EXPECT_EQ(conversation().lines.first().text, QStringLiteral("Was ist das?\n📎 bild.png"));
    EXPECT_FALSE(conversation().attachment) << "sent with this request only";
}

// An agent that goes on after its final event, with its output open: the answer
// counts at once, and the agent is ended a moment later, also one that takes no
// notice of SIGTERM.
TEST_F(Dialog, AnAgentThatGoesOnAfterItsFinalEventEndsTheRequest)
{
    const QString claudeResult = QStringLiteral(
        R"({"type":"result","subtype":"success","is_error":false,"result":"Fertig","session_id":"s1"})");
    struct Case {
        const char* agent;
        QStringList lines;
        bool ignoreTerm;
    } cases[] = {
        { "codex", { codexThread, codexMessage("Fertig"), codexTurnDone }, false },
        { "claude", { claudeResult }, false },
        { "codex", { codexThread, codexMessage("Fertig"), codexTurnDone }, true },
    };
    for (const Case& c : cases) {
        writeScenario(env, c.agent, { c.lines, 0, true, c.ignoreTerm });
        ask(QString::fromLatin1(c.agent) == "codex" ? codexProfile() : claudeProfile(), QStringLiteral("Frage"));
        ASSERT_TRUE(settled()) << c.agent << ": the conversation stayed busy";
        EXPECT_EQ(conversation().detail, QString()) << c.agent;
        EXPECT_EQ(answer().text, QStringLiteral("Fertig")) << c.agent;
        const int pid = call(env, c.agent)["pid"].toInt();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 10)) << c.agent << ": the agent was left running";
    }
}

TEST_F(Dialog, StopEndsTheWholeProcessGroup)
{
    // The agent ignores SIGTERM and has started a child of its own.
    writeScenario(env, "codex", { { codexThread, codexMessage("Teil") }, 0, true, true, true });
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(waitUntil([&] { return conversation().lines.size() == 2 && answer().text == "Teil"; }));
    const QJsonObject agent = call(env, "codex");
    const int group = groupOf(agent["pid"].toInt());
    ASSERT_GT(group, 0);
    EXPECT_EQ(groupOf(agent["grandchild"].toInt()), group);
    EXPECT_NE(group, groupOf(int(::getpid()))) << "a group of its own";
    const std::shared_ptr<ChatChild> child = book->children.first();
    book->stop();
    EXPECT_TRUE(waitUntil([&] { return !groupAlive(group); }, 6));
    EXPECT_TRUE(child->waitServed(ChatChild::steadyNow() + 6)) << "reaped";
    EXPECT_EQ(conversation().detail, QStringLiteral("Gestoppt"));
}

// Ollama's HTTP API as far as the dialog script uses it: /api/tags and a
// streaming /api/chat. Runs on the test's event loop.
class FakeOllama {
public:
    FakeOllama()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        old = qgetenv("OLLAMA_HOST");
        qputenv("OLLAMA_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server.serverPort()));
    }
    ~FakeOllama()
    {
        if (old.isNull())
            qunsetenv("OLLAMA_HOST");
        else
            qputenv("OLLAMA_HOST", old);
    }

    QStringList chatLines;
    int chatStatus = 200;
    QStringList models { "llama3.2:latest" };
    QStringList paths;
    QJsonObject chatBody;

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray head = buffer->left(headerEnd);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            const QByteArray path = head.split(' ').value(1);
            paths << QString::fromLatin1(path);
            QByteArray body;
            int status = 200;
            if (path == "/api/tags") {
                QJsonArray list;
                for (const QString& name : models)
                    list.append(QJsonObject { { "name", name } });
                body = QJsonDocument(QJsonObject { { "models", list } }).toJson(QJsonDocument::Compact);
            } else {
                chatBody = QJsonDocument::fromJson(buffer->mid(headerEnd + 4, length)).object();
                status = chatStatus;
                for (const QString& line : chatLines)
                    body += line.toUtf8() + "\n";
            }
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/x-ndjson\r\n"
                + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server;
    QByteArray old;
};

TEST_F(Dialog, OllamaOverItsHttpApi)
{
    FakeOllama ollama;
    ollama.chatLines = {
        R"({"model":"llama3.2:latest","message":{"role":"assistant","content":"Hal"},"done":false})",
        R"({"model":"llama3.2:latest","message":{"role":"assistant","content":"lo"},"done":false})",
        R"({"model":"llama3.2:latest","message":{"role":"assistant","content":""},"done":true,"done_reason":"stop"})",
    };
    book->select(ollamaProfile(), true);
    conversation().lines = { Line { QUuid::createUuid(), true, "Vorher" } };
    book->setDraft(QStringLiteral("Grüß dich"));
    book->send(*model);
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(answer().text, QStringLiteral("Hallo"));
    EXPECT_EQ(ollama.paths, (QStringList { "/api/tags", "/api/chat" })) << "no model chosen: the first installed";
    EXPECT_EQ(ollama.chatBody["model"].toString(), QStringLiteral("llama3.2:latest"));
    EXPECT_TRUE(ollama.chatBody["stream"].toBool());
    const QJsonObject message = ollama.chatBody["messages"].toArray().first().toObject();
    EXPECT_EQ(message["role"].toString(), QStringLiteral("user"));
    EXPECT_EQ(
        message["content"].toString(), QStringLiteral("Bisheriges Gespräch:\nNutzer: Vorher\n\nNutzer: Grüß dich"));

    // Errors: in the stream, as the status, and no model at all.
    ollama.paths.clear();
    conversation().model = QStringLiteral("mistral");
    ollama.chatLines = { R"({"error":"model 'mistral' not found"})" };
    ollama.chatStatus = 404;
    book->setDraft(QStringLiteral("Noch mal"));
    book->send(*model);
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QStringLiteral("model 'mistral' not found"));
    EXPECT_EQ(ollama.paths, QStringList { "/api/chat" }) << "a chosen model is used as it is";

    ollama.models.clear();
    ask(ollamaProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QStringLiteral("Kein Ollama-Modell installiert. Eines mit „ollama pull“ laden."));
}

TEST_F(Dialog, OllamaOnlyOnThisMachine)
{
    const QByteArray old = qgetenv("OLLAMA_HOST");
    qputenv("OLLAMA_HOST", "http://192.0.2.7:11434");
    ask(ollamaProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(
        conversation().detail, QStringLiteral("Ollama nur auf diesem Rechner: OLLAMA_HOST muss auf 127.0.0.1 zeigen."));

    // Nobody listening.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("OLLAMA_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
    ask(ollamaProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(
        conversation().detail, QStringLiteral("Ollama nicht erreichbar (127.0.0.1:%1). Ollama starten.").arg(port));
    if (old.isNull())
        qunsetenv("OLLAMA_HOST");
    else
        qputenv("OLLAMA_HOST", old);
}

TEST_F(Dialog, AnUnknownProviderIsNamed)
{
    model->profiles.append(Record { "Gemini", "", "gemini", "", std::nullopt });
    ask(model->profiles.last(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QStringLiteral("Unbekannter Anbieter: gemini"));
}

} // namespace
