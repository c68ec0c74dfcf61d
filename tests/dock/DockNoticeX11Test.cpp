// Notices and questions on the real strip (Xvfb with openbox), in the whole
// program with its own dock on: a background job that ends and reports it with a
// toast, as every job does, pops out of the chat tool as a bubble on the X server
// and goes again after its 4.4 s; a Quarn session blocked on a question, as the
// agents' fake command-line client lists it, shows its question card at a Quarn
// tool, and "Direkt antworten" opens its conversation in the launcher.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

QRect rectOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

class DockNoticeX11Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x11.start()) << x11.problem().toStdString(); }
    // Copies a plug-in of the program's catalogue, as the store installs it.
    void install(const QString& plugin)
    {
        const QString from = QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/") + plugin;
        const QString to = env.path(".local/share/Delvane/Plugins/") + plugin;
        QDir().mkpath(to);
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(from + "/" + name, to + "/" + name);
    }
    void start()
    {
        install("dock.delvane");
        log = env.path("dock-app.log");
        fd = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_DOCK_APP_HELPER);
        options.environment = env.programEnvironment(
            { "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb", "DELVANE_PLATFORM=real", "LANG=C.UTF-8" });
        options.input = SubprocessOptions::Stream::Fd;
        options.inputFd = commands[0];
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = fd;
        options.error = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 180;
        program = std::make_unique<Subprocess>(options);
        program->start();
        ::close(commands[0]);
        commands[0] = -1;
    }
    void TearDown() override
    {
        if (program) {
            program->kill();
            program->wait();
        }
        if (commands[1] >= 0)
            ::close(commands[1]);
        if (fd >= 0)
            ::close(fd);
        x11.stop();
    }
    QString field(const QString& name) const
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return {};
        for (const QString& part : lines.last().split(QLatin1Char('\t')))
            if (part.startsWith(name + QLatin1Char('=')))
                return part.mid(name.size() + 1);
        return {};
    }
    void send(const char* line)
    {
        const std::string text = std::string(line) + "\n";
        ASSERT_EQ(::write(commands[1], text.data(), text.size()), ssize_t(text.size()));
    }
    std::string last() const
    {
        QStringList parts;
        for (const char* name :
            { "mode", "strips", "stripframe", "panel", "notice", "bubble", "question", "questions" })
            parts << QString::fromLatin1(name) + "=" + field(QString::fromLatin1(name));
        return parts.join(QStringLiteral("  ")).toStdString();
    }

    // What the X server shows in `r` once five pictures in a row are the same;
    // a null picture when it never settles.
    QImage settled(const QRect& r)
    {
        QImage shot;
        int same = 0;
        const bool still = waitUntil(
            [&] {
                const QImage now = screenImage(r);
                same = !now.isNull() && now == shot ? same + 1 : 0;
                shot = now;
                return same >= 5;
            },
            30);
        return still ? shot : QImage();
    }

    TestEnv env;
    X11Session x11;
    QString log;
    int fd = -1;
    int commands[2] = { -1, -1 };
    std::unique_ptr<Subprocess> program;
};

TEST_F(DockNoticeX11Test, AFinishedJobPopsOutOfTheChatToolAndGoesAfterItsTime)
{
    start();
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "shown"; }, 30)) << last();
    send("on");
    ASSERT_TRUE(waitUntil([&] { return field("mode") == "Delvane" && field("strips") == "1"; }, 30)) << last();
    const xcb_window_t strip = field("strip").toUInt();
    ASSERT_TRUE(waitUntil([&] { return probe.managed(strip) && probe.viewable(strip) && probe.settled(); }, 30));
    // The launcher open would hold the notice back.
    send("hide");
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "hidden"; }, 30)) << last();
    const QRect before = rectOf(field("stripframe"));
    const QImage plain = screenImage(before);

    send("job");
    ASSERT_TRUE(waitUntil([&] { return field("notice") == "tool:chat" && field("bubble") != "-"; }, 30)) << last();
    QElapsedTimer shown;
    shown.start();
    const QRect bubble = rectOf(field("bubble"));
    ASSERT_TRUE(waitUntil([&] { return rectOf(field("stripframe")).contains(bubble); }, 30)) << last();
    const QRect grown = rectOf(field("stripframe"));
    EXPECT_GT(grown.width(), before.width() + 100) << "the chat tool's slot opened for the bubble";
    // What the X server shows there: the strip with the bubble, drawn and settled.
    const QImage shot = settled(grown);
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/DockNoticeX11Test_bubble.png"));

    ASSERT_TRUE(waitUntil([&] { return field("notice") == "-" && field("bubble") == "-"; }, 30)) << last();
    EXPECT_GE(shown.elapsed(), 4000) << "it stays its 4.4 s (less the time until it was seen)";
    ASSERT_TRUE(waitUntil([&] { return rectOf(field("stripframe")).width() == before.width(); }, 30)) << last();
}

TEST_F(DockNoticeX11Test, ABlockedSessionsQuestionShowsAtTheDockAndItsAnswerOpensTheLauncher)
{
    install("quarn.delvane");
    QDir().mkpath(env.path(".local/bin"));
    const QString client = env.path(".local/bin/quarnctl");
    ASSERT_TRUE(QFile::copy(QStringLiteral(DELVANE_SOURCE_DIR "/tests/agents/fixtures/quarnctl"), client));
    QFile(client).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    env.write("quarn/ls.json",
        R"({"terminals": [{"address": "b", "agent": "codex", "cwd": "/work/b", "status": "blocked",
            "state": "live", "turn": 1}]})");
    env.write("quarn/read-b", "• Soll ich die Tests jetzt ausführen?\n› \n");
    start();
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "shown"; }, 30)) << last();
    send("on");
    ASSERT_TRUE(waitUntil([&] { return field("mode") == "Delvane" && field("strips") == "1"; }, 30)) << last();
    const xcb_window_t strip = field("strip").toUInt();
    ASSERT_TRUE(waitUntil([&] { return probe.managed(strip) && probe.viewable(strip) && probe.settled(); }, 30));
    send("hide");
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "hidden"; }, 30)) << last();

    // The session's question reaches the dock and its card shows on the strip.
    ASSERT_TRUE(waitUntil([&] { return field("questions") == "1" && field("question") != "-"; }, 60)) << last();
    const QRect answer = rectOf(field("question"));
    ASSERT_TRUE(waitUntil([&] { return rectOf(field("stripframe")).contains(answer); }, 30)) << last();
    const QRect stripFrame = rectOf(field("stripframe"));
    const QImage shot = settled(stripFrame);
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/DockNoticeX11Test_question.png"));

    // "Direkt antworten": the question leaves the dock and the launcher opens on
    // the session's conversation.
    XTestClient pointer;
    pointer.click(answer.center().x(), answer.center().y());
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "shown" && field("questions") == "0"; }, 30)) << last();
    ASSERT_TRUE(waitUntil([&] { return field("question") == "-"; }, 30)) << last();
}

} // namespace
