// The "browser" page on Linux: the Chrome row reads a Chromium-family browser
// through its DevTools endpoint. The browser here is a program of the test's own
// that goes by the name "chromium", its endpoint a fake server on 127.0.0.1.
#include "PanelFixture.h"

#include "base/Subprocess.h"
#include "platform/Automation.h"
#include "platform/real/SystemAutomation.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimWindowServer.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// A DevTools endpoint: answers as a browser does, or trickles, or answers no HTTP,
// a broken list, or a list of 100 MB.
class FakeEndpoint : public QObject {
public:
    enum class Mode { Browser, Slow, NoHttp, BrokenList, Huge };
    Mode mode = Mode::Browser;
    QByteArray browserId = "4b1d0c5e-0000-4000-8000-000000000001";
    QJsonArray targets;
    QStringList requests;

    FakeEndpoint()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }
    quint16 port() const { return server.serverPort(); }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray path = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
            buffer->clear();
            requests << QString::fromUtf8(path);
            answer(socket, path);
        });
    }

    void answer(QTcpSocket* socket, const QByteArray& path)
    {
        if (mode == Mode::Slow)
            return trickle(socket);
        if (mode == Mode::NoHttp) {
            socket->write(QByteArray("\x16\x03\x01\x00 no HTTP at all\r\n\r\n", 23));
            socket->disconnectFromHost();
            return;
        }
        if (path == "/json/version") {
            const QJsonObject version { { "Browser", "Chrome/156.0.8078.159" },
                { "webSocketDebuggerUrl",
                    QString("ws://127.0.0.1:%1/devtools/browser/%2").arg(port()).arg(QString(browserId)) } };
            return reply(socket, 200, QJsonDocument(version).toJson());
        }
        if (path == "/json/list") {
            if (mode == Mode::BrokenList)
                return reply(socket, 200, R"([{"id": "A", "type": "page", "title": )");
            if (mode == Mode::Huge)
                return flood(socket);
            return reply(socket, 200, QJsonDocument(targets).toJson());
        }
        if (path.startsWith("/json/activate/")) {
            for (const QJsonValue& target : targets)
                if (target["id"].toString().toUtf8() == path.mid(15))
                    return reply(socket, 200, "Target activated");
            return reply(socket, 404, "No such target id: " + path.mid(15));
        }
        reply(socket, 404, "Unknown command");
    }

    static void reply(QTcpSocket* socket, int status, const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
            + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    // The head at once, then a byte now and then, for ever.
    static void trickle(QTcpSocket* socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(100);
    }

    // 100 MB without a length, as fast as the reader takes them.
    static void flood(QTcpSocket* socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[");
        auto sent = std::make_shared<qint64>(0);
        const QByteArray chunk(1 << 20, ' ');
        const auto more = [socket, sent, chunk] {
            while (socket->bytesToWrite() < (qint64(4) << 20) && *sent < (qint64(100) << 20)) {
                socket->write(chunk);
                *sent += chunk.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer server;
};

class BrowserEndpoint : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("browser", { "tabs" }));
        installAutomation(std::make_unique<SystemAutomation>());
        if (automation().available())
            GTEST_SKIP() << "this machine drives browsers by script";
        endpoint.targets = QJsonArray {
            QJsonObject { { "id", "8D687CE628349BAE4CA0C425069EB34D" }, { "type", "page" }, { "title", "Nachrichten" },
                { "url", "https://a.example/" } },
            QJsonObject { { "id", "36D6C17D0F4DFBE7B8EA5E8AF22B0B60" }, { "type", "service_worker" },
                { "title", "Dienst" }, { "url", "https://a.example/sw.js" } },
            QJsonObject { { "id", "25BB7E21DE6DFEBEBB5C2528BB357B5D" }, { "type", "page" }, { "title", "Wetter" },
                { "url", "https://b.example/" } },
            QJsonObject { { "id", "4C9192755336FEF638879E20D74A9D99" }, { "type", "page" },
                { "title", "DevTools - b.example" }, { "url", "devtools://devtools/bundled/inspector.html" } },
        };
    }

    // A program named like the browser, with no --user-data-dir: its profile is
    // the configuration folder of the test's home.
    void startBrowser()
    {
        const QString program = env.path("bin/chromium");
        QDir().mkpath(env.path("bin"));
        ASSERT_TRUE(QFile::copy("/bin/sleep", program));
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        SubprocessOptions options;
        options.program = program;
        options.arguments = { "600" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        browser = std::make_unique<Subprocess>(options);
        browser->start();
    }
    void writePort(quint16 port, const QByteArray& id)
    {
        env.write(".config/chromium/DevToolsActivePort", QByteArray::number(port) + "\n/devtools/browser/" + id + "\n");
    }

    // Runs a row and waits for its run to end; the page's error then.
    QString run(const Row& row)
    {
        m().notice = QString();
        row.run();
        EXPECT_TRUE(waitUntil([&] { return !m().loading() && !m().notice().isEmpty(); }, 30));
        return m().error;
    }

    FakeEndpoint endpoint;
    std::unique_ptr<Subprocess> browser;
};

TEST_F(BrowserEndpoint, ListsThePagesAndSelectsOne)
{
    startBrowser();
    writePort(endpoint.port(), endpoint.browserId);
    QList<Row> rows = m().browserPluginRows();
    ASSERT_EQ(rows.size(), 2);
    for (const Row& row : rows)
        EXPECT_EQ(row.sub, "Tab-Titel und Adressen inklusive ggf. privater Fenster · nur lokal");
    EXPECT_EQ(run(rows[1]), "");
    EXPECT_EQ(m().notice(), "2 Tabs in Chrome");
    rows = m().browserPluginRows();
    ASSERT_EQ(titles(rows), (QStringList { "Safari durchsuchen", "Chrome durchsuchen", "Nachrichten", "Wetter" }));
    EXPECT_EQ(rows[3].sub, "https://b.example/");
    EXPECT_EQ(rows[3].tag, "Chromium");

    // The page changed its address after the listing: nothing is activated.
    endpoint.targets[2] = QJsonObject { { "id", "25BB7E21DE6DFEBEBB5C2528BB357B5D" }, { "type", "page" },
        { "title", "Sport" }, { "url", "https://c.example/" } };
    endpoint.requests.clear();
    EXPECT_EQ(run(rows[3]), "Tab geändert. Bitte neu laden.");
    EXPECT_FALSE(endpoint.requests.join(' ').contains("/json/activate/"));
    EXPECT_EQ(shell.count("hide"), 0);

    endpoint.requests.clear();
    m().notice = QString();
    rows[2].run();
    ASSERT_TRUE(waitUntil([&] { return shell.count("hide") == 1; }));
    EXPECT_TRUE(endpoint.requests.contains("/json/activate/8D687CE628349BAE4CA0C425069EB34D"));
    EXPECT_EQ(m().error, "");
    EXPECT_EQ(m().route(), "");
}

// The browser names its window after the window's active tab: the tab's window is
// the one raised, not the browser's front window.
TEST_F(BrowserEndpoint, SelectingRaisesTheWindowOfTheTab)
{
    startBrowser();
    writePort(endpoint.port(), endpoint.browserId);
    const qint32 pid = browser->pid();
    RunningApp app;
    app.pid = pid;
    app.name = "Chromium";
    app.bundleId = "chromium.desktop";
    simWorkspace().addApp(app);
    const QRectF front(0, 0, 800, 600), back(200, 100, 800, 600);
    simWindowServer().addWindow(pid, 41, "Nachrichten - Chromium", front);
    simWindowServer().addWindow(pid, 42, "Wetter - Chromium", back);
    simAccessibility().addWindow(pid, "Nachrichten - Chromium", front);
    const AXElement weather = simAccessibility().addWindow(pid, "Wetter - Chromium", back);

    EXPECT_EQ(run(m().browserPluginRows()[1]), "");
    m().browserPluginRows()[3].run();
    const QString raise = QString("perform %1 AXRaise").arg(weather.ref);
    ASSERT_TRUE(waitUntil([&] {
        WindowInfo::access().drain();
        return simAccessibility().log().contains(raise);
    }));
    EXPECT_TRUE(simWorkspace().calls().contains(QString("activate %1 0").arg(pid)));
    EXPECT_TRUE(endpoint.requests.contains("/json/activate/25BB7E21DE6DFEBEBB5C2528BB357B5D"));
}

// Every misbehaving endpoint is refused with its German line within the time-out,
// and the next run of the same row lists the tabs.
TEST_F(BrowserEndpoint, MisbehavingEndpointsAreRefusedAndThePageStaysUsable)
{
    startBrowser();
    writePort(endpoint.port(), endpoint.browserId);
    const std::vector<std::pair<FakeEndpoint::Mode, QString>> cases = {
        { FakeEndpoint::Mode::NoHttp, "Die Antwort von Chromium ist unlesbar." },
        { FakeEndpoint::Mode::BrokenList, "Die Antwort von Chromium ist unlesbar." },
        { FakeEndpoint::Mode::Huge, "Die Antwort von Chromium ist zu groß (über 16 MB)." },
        { FakeEndpoint::Mode::Slow, "Chromium antwortet nicht innerhalb von 8 Sekunden." },
    };
    for (const auto& [mode, message] : cases) {
        endpoint.mode = mode;
        m().data = {};
        EXPECT_EQ(run(m().browserPluginRows()[1]), message);
        EXPECT_EQ(m().notice(), message);
        EXPECT_TRUE(m().data.isEmpty());

        endpoint.mode = FakeEndpoint::Mode::Browser;
        EXPECT_EQ(run(m().browserPluginRows()[1]), "") << message.toStdString();
        EXPECT_EQ(m().data.size(), 2);
        EXPECT_EQ(m().browserPluginRows().size(), 4);
    }
}

TEST_F(BrowserEndpoint, WithoutAnEndpointThePageSaysHowToTurnItOn)
{
    const QString hint = "Chromium läuft ohne Debugging-Port: mit --remote-debugging-port=0 und einem eigenen "
                         "Profilordner (--user-data-dir=…) starten, dann lassen sich seine Tabs hier durchsuchen.";
    QList<Row> rows = m().browserPluginRows();
    EXPECT_EQ(run(rows[0]), "Safari ist nicht geöffnet.");
    EXPECT_EQ(run(rows[1]), "Google Chrome ist nicht geöffnet.");

    startBrowser();
    EXPECT_EQ(run(rows[1]), hint);
    // Nothing listens on the port any more.
    quint16 closed = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed = gone.serverPort();
    }
    writePort(closed, endpoint.browserId);
    EXPECT_EQ(run(rows[1]), hint);
    // The port is another browser's now: its tabs are not this one's.
    writePort(endpoint.port(), "1d2c3b4a-0000-4000-8000-000000000002");
    EXPECT_EQ(run(rows[1]), hint);
    EXPECT_EQ(endpoint.requests, QStringList { "/json/version" });
}

} // namespace
