// Delvane itself on an X server with a window manager: "/wm" and "Fenster
// anordnen" tile the windows of other programs; SIGTERM gives them back before the
// program ends, and after a kill that left no time for that, the next start does,
// also when the runtime folder is full. A display that stops answering does not
// keep SIGTERM from ending the program.
#include "support/DelvaneOnTheDesktop.h"

#include "support/PrivateTmpfs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace {

class DelvaneTilingTest : public DelvaneOnTheDesktop {
protected:
    void launch() { DelvaneOnTheDesktop::launch(QStringLiteral("tiling.delvane")); }

    // Types "/wm", opens the tiling page and chooses "Fenster anordnen".
    void startTiling()
    {
        typeIntoThePanel({ XK_slash, XK_w, XK_m });
        XTestClient keys;
        QThread::msleep(300);
        keys.chord({}, XK_Return);
        QThread::msleep(500);
        keys.chord({}, XK_Return);
    }

    bool tiled()
    {
        int moved = 0;
        for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
            const QRect frame = probe->frameOf(it.key());
            if (probe->hidden(it.key()))
                ++moved;
            else if (frame != it.value() && QRect(0, 0, 1280, 1024).contains(frame))
                ++moved;
        }
        return moved == int(originals.size());
    }
};

// "Delvane --wm" against the running program, as a shell script would use it.
SubprocessResult wm(const TestEnv& env, const QStringList& words)
{
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = QStringList { QStringLiteral("--wm") } + words;
    options.environment = env.programEnvironment();
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 20;
    return Subprocess::run(options);
}

TEST_F(DelvaneTilingTest, TheCommandPortAndTheHotKeysDriveTheRunningProgram)
{
    env.write(".config/Delvane/local.delvane.json", R"({"tilingCLI":true})");
    EXPECT_EQ(wm(env, { "status" }).exitCode, 1) << "nothing runs yet";
    launch();
    startTiling();
    ASSERT_TRUE(eventually([this] { return tiled(); })) << "the windows were not tiled";
    QByteArray status;
    ASSERT_TRUE(eventually([&] { return (status = wm(env, { "status" }).output).startsWith("screen="); }))
        << status.toStdString();
    EXPECT_EQ(status, "screen=1 workspace=1 windows=4 layout=columns\n");

    const SubprocessResult queued = wm(env, { "move-to-workspace", "3" });
    EXPECT_TRUE(queued.succeeded());
    EXPECT_EQ(queued.output, "queued\n");
    EXPECT_TRUE(eventually([&] { return wm(env, { "status" }).output.startsWith("screen=1 workspace=3 windows=1 "); }));

    // Option-1 through the program's own hot-key handler.
    XTestClient keys;
    keys.chord({ XK_Alt_L }, XK_1);
    EXPECT_TRUE(
        eventually([&] { return wm(env, { "status" }).output == "screen=1 workspace=1 windows=3 layout=columns\n"; }));

    EXPECT_EQ(wm(env, { "stop" }).output, "queued\n");
    EXPECT_TRUE(eventually([this] { return restored(); })) << "stop did not give the windows back";
    EXPECT_EQ(wm(env, { "status" }).exitCode, 1) << "the port went with the session";
    delvane->kill(SIGTERM);
    delvane->wait();
    delvane.reset();
}

TEST_F(DelvaneTilingTest, SigtermGivesTheWindowsBack)
{
    launch();
    startTiling();
    ASSERT_TRUE(eventually([this] { return tiled(); })) << "the windows were not tiled";
    delvane->kill(SIGTERM);
    const SubprocessResult result = delvane->wait();
    delvane.reset();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // Given back before the program ended: no waiting needed beyond the window
    // manager's own handling of the requests.
    EXPECT_TRUE(eventually([this] { return restored(); }, 5)) << "the windows did not come back";
}

TEST_F(DelvaneTilingTest, AStartAfterAKillGivesTheWindowsBack)
{
    launch();
    startTiling();
    ASSERT_TRUE(eventually([this] { return tiled(); })) << "the windows were not tiled";
    // The program keeps the windows' frames in its runtime folder for the next start,
    // and which of them it minimised: once that is written down, the kill.
    ASSERT_TRUE(eventually([this] {
        QFile file(env.path(".run/tiling-frames.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).object().value("windows").toArray();
        if (kept.size() != 4)
            return false;
        for (const QJsonValue& entry : kept)
            if (entry["parked"].toBool() != probe->hidden(xcb_window_t(entry["id"].toDouble())))
                return false;
        return true;
    })) << "the frames were not kept: "
        << frames();
    delvane->kill(SIGKILL);
    delvane->wait();
    delvane.reset();
    QThread::msleep(300);
    EXPECT_FALSE(restored());
    launch();
    EXPECT_TRUE(eventually([this] { return restored(); }))
        << "the next start did not give the windows back: " << frames() << "; the kept frames are "
        << (QFile::exists(env.path(".run/tiling-frames.json")) ? "still there" : "gone");
    delvane->kill(SIGTERM);
    delvane->wait();
    delvane.reset();
}

// The journal of the frames must survive a runtime folder that has filled up
// meanwhile: the window parked after that is still given back after a kill.
TEST_F(DelvaneTilingTest, AFullRuntimeFolderStillLetsTheNextStartGiveTheWindowsBack)
{
    PrivateTmpfs device;
    if (!device.mount(env.path(".run"), 512 * 1024))
        GTEST_SKIP() << device.problem().toStdString();
    env.write(".config/Delvane/local.delvane.json", R"({"tilingCLI":true})");
    launch();
    startTiling();
    ASSERT_TRUE(eventually([this] { return tiled(); })) << "the windows were not tiled";
    ASSERT_TRUE(eventually([&] { return wm(env, { "status" }).output.startsWith("screen="); }));
    const QString journal = env.path(".run/tiling-frames.json");
    ASSERT_TRUE(QFile::exists(journal));

    ASSERT_TRUE(device.fill(0));
    EXPECT_EQ(wm(env, { "move-to-workspace", "2" }).output, "queued\n");
    auto parkedInJournal = [&] {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(R"("parked":true)");
    };
    EXPECT_TRUE(eventually(parkedInJournal)) << "the journal did not follow the parked window";
    delvane->kill(SIGKILL);
    delvane->wait();
    delvane.reset();
    ASSERT_FALSE(restored());

    launch();
    EXPECT_TRUE(eventually([this] { return restored(); })) << "the next start did not give the windows back";
    delvane->kill(SIGTERM);
    delvane->wait();
    delvane.reset();
}

// SIGTERM while the X server is stopped: the program still ends, within its stop
// bound, and what it could not give back the next start does.
TEST_F(DelvaneTilingTest, SigtermWhileTheDisplayStandsStillEndsTheProgram)
{
    launch();
    startTiling();
    ASSERT_TRUE(eventually([this] { return tiled(); })) << "the windows were not tiled";
    QThread::msleep(300);

    ASSERT_EQ(::kill(x11.serverPid(), SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume { x11.serverPid() };
    delvane->kill(SIGTERM);
    auto ending = std::async(std::launch::async, [this] { return delvane->wait(); });
    const bool ended = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(x11.serverPid(), SIGCONT);
    if (!ended)
        delvane->kill(SIGKILL);
    const SubprocessResult result = ending.get();
    delvane.reset();
    ASSERT_TRUE(ended) << "SIGTERM did not end the program";
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;

    launch();
    EXPECT_TRUE(eventually([this] { return restored(); })) << "the windows did not come back";
    delvane->kill(SIGTERM);
    delvane->wait();
    delvane.reset();
}

} // namespace
