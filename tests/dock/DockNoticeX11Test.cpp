// Notices and questions on the real strip (Xvfb with openbox), in the whole
// program with its own dock on: a background job that ends and reports it with a
// toast, as every job does, pops out of the chat tool as a bubble on the X server
// and goes again after its 4.4 s; a Quarn session blocked on a question, as the
// agents' fake command-line client lists it, shows its question card at a Quarn
// tool, and "Direkt antworten" opens its conversation in the launcher.
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class DockNoticeX11Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x11.start()) << x11.problem().toStdString(); }
    void install(const QString& plugin) { installFromCatalogue(env, plugin); }
    void start()
    {
        install("dock.delvane");
        program.startTakingCommands(env, x11.display(), QStringLiteral(DELVANE_DOCK_APP_HELPER), "dock-app.log", 180);
    }
    void TearDown() override
    {
        program.stop();
        x11.stop();
    }
    // Starts the program, switches its own dock on and waits until the window
    // manager has placed the strip; then hides the launcher, whose being open
    // would hold notices back.
    void startWithTheDockOn()
    {
        start();
        XProbe probe;
        ASSERT_TRUE(waitUntil([&] { return field("panel") == "shown"; }, 30)) << last();
        send("on");
        ASSERT_TRUE(waitUntil([&] { return field("mode") == "Delvane" && field("strips") == "1"; }, 30)) << last();
        const xcb_window_t strip = field("strip").toUInt();
        ASSERT_TRUE(waitUntil([&] { return probe.managed(strip) && probe.viewable(strip) && probe.settled(); }, 30));
        send("hide");
        ASSERT_TRUE(waitUntil([&] { return field("panel") == "hidden"; }, 30)) << last();
    }
    QString field(const QString& name) const { return program.field(name); }
    void send(const char* line) { program.send(line); }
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
    DockProgram program;
};

TEST_F(DockNoticeX11Test, AFinishedJobPopsOutOfTheChatToolAndGoesAfterItsTime)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheDockOn());
    const QRect before = fieldRect(field("stripframe"));
    const QImage plain = screenImage(before);

    send("job");
    ASSERT_TRUE(waitUntil([&] { return field("notice") == "tool:chat" && field("bubble") != "-"; }, 30)) << last();
    QElapsedTimer shown;
    shown.start();
    const QRect bubble = fieldRect(field("bubble"));
    ASSERT_TRUE(waitUntil([&] { return fieldRect(field("stripframe")).contains(bubble); }, 30)) << last();
    const QRect grown = fieldRect(field("stripframe"));
    EXPECT_GT(grown.width(), before.width() + 100) << "the chat tool's slot opened for the bubble";
    // What the X server shows there: the strip with the bubble, drawn and settled.
    const QImage shot = settled(grown);
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/DockNoticeX11Test_bubble.png"));

    ASSERT_TRUE(waitUntil([&] { return field("notice") == "-" && field("bubble") == "-"; }, 30)) << last();
    EXPECT_GE(shown.elapsed(), 4000) << "it stays its 4.4 s (less the time until it was seen)";
    ASSERT_TRUE(waitUntil([&] { return fieldRect(field("stripframe")).width() == before.width(); }, 30)) << last();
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
    ASSERT_NO_FATAL_FAILURE(startWithTheDockOn());

    // The session's question reaches the dock and its card shows on the strip.
    ASSERT_TRUE(waitUntil([&] { return field("questions") == "1" && field("question") != "-"; }, 60)) << last();
    const QRect answer = fieldRect(field("question"));
    ASSERT_TRUE(waitUntil([&] { return fieldRect(field("stripframe")).contains(answer); }, 30)) << last();
    const QRect stripFrame = fieldRect(field("stripframe"));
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
