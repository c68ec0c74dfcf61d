// Side folders as real windows on an X display (Xvfb with openbox) split into two
// screens by RandR monitors, "Links" (the primary) and "Rechts": a folder anchored
// to the right screen stands at its right edge, and moves to the left screen's
// when the right one goes away (its monitor deleted, as when a display is
// unplugged). The windows are read back from the server.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Whether the screen shows something drawn in a rectangle (the glass is lighter
// than the black of the empty display).
bool drawn(const QRect& r)
{
    const QImage shot = screenImage(r);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 60)
                return true;
    return false;
}

struct Side {
    uint32_t window = 0;
    QRect frame;
};

// The side panel of a key as the helper reported it last.
std::optional<Side> sideOf(const QString& log, const QByteArray& key)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Side> last;
    std::optional<Side> block;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 7 && f[0] == "side" && f[6] == key)
            block = Side { f[5].toUInt(), QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()) };
        if (f.size() == 2 && f[0] == "sides")
            last = std::exchange(block, std::nullopt);
    }
    return last;
}

// Runs xrandr on the display with the arguments; its complaint when it fails.
QString xrandr(const X11Session& x11, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xrandr"));
    if (program.isEmpty())
        return QStringLiteral("xrandr is not installed (x11-xserver-utils)");
    SubprocessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = QStringList { "DISPLAY=" + x11.display(), "PATH=/usr/bin:/bin" };
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 30;
    const SubprocessResult result = Subprocess::run(options);
    if (result.exited && result.exitCode == 0)
        return {};
    return "xrandr " + arguments.join(' ') + " failed: " + QString::fromUtf8(result.error);
}

TEST(SideFoldersX11Test, AFolderOnTheSecondScreenFallsBackToTheFirstWhenItGoes)
{
    // openbox stays connected, so the server keeps its monitors (it resets, and
    // forgets them, when its last client leaves).
    X11Session x11;
    ASSERT_TRUE(x11.start(true, 2560, 1024)) << x11.problem().toStdString();
    ASSERT_EQ(xrandr(x11, { "--setmonitor", "*Links", "1280/338x1024/270+0+0", "screen" }), QString());
    ASSERT_EQ(xrandr(x11, { "--setmonitor", "Rechts", "1280/338x1024/270+1280+0", "none" }), QString());

    TestEnv env;
    const QString log = env.path("side.log");
    const int fd = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_DOCK_HELPER);
    options.arguments = { QStringLiteral("Segmented") };
    options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb",
        "DELVANE_PLATFORM=real", "LANG=C.UTF-8", "DELVANE_DOCK_SIDE=dock:trash=right@Rechts" });
    options.input = SubprocessOptions::Stream::Null;
    options.output = SubprocessOptions::Stream::Fd;
    options.outputFd = fd;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 120;
    Subprocess dock(options);
    dock.start();

    XProbe probe;
    // One panel of one cell (tile 52, spacing 2: 60 points square), 7 points inside
    // the right edge of the right screen, at half height.
    const QRect expected(2560 - 7 - 60, (1024 - 60) / 2, 60, 60);
    std::optional<Side> first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = sideOf(log, "dock:trash");
            return first && first->frame == expected;
        },
        30))
        << (first ? testing::PrintToString(first->frame) : std::string("no side panel"));
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(first->window); }, 30));
    EXPECT_TRUE(waitUntil([&] { return probe.clientRect(first->window) == expected; }, 30))
        << "where the window manager put it";
    EXPECT_TRUE(waitUntil([&] { return drawn(expected); }, 30));
    const QImage before = screenImage(QRect(0, 0, 2560, 1024));

    // The right screen goes: the folder stands at the right edge of the left one,
    // in a window of its own, and the one on the screen that went is gone.
    ASSERT_EQ(xrandr(x11, { "--delmonitor", "Rechts" }), QString());
    const QRect fallback(1280 - 7 - 60, (1024 - 60) / 2, 60, 60);
    std::optional<Side> second;
    ASSERT_TRUE(waitUntil(
        [&] {
            second = sideOf(log, "dock:trash");
            return second && second->frame == fallback;
        },
        30))
        << (second ? testing::PrintToString(second->frame) : std::string("no side panel"));
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(second->window); }, 30));
    EXPECT_TRUE(waitUntil([&] { return probe.clientRect(second->window) == fallback; }, 30));
    EXPECT_TRUE(waitUntil([&] { return drawn(fallback); }, 30));
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(first->window); }, 30))
        << "the panel on the screen that went is gone";
    EXPECT_TRUE(waitUntil([&] { return !drawn(expected); }, 30));
    const QImage after = screenImage(QRect(0, 0, 2560, 1024));

    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    QImage both(2560, 2048 + 8, QImage::Format_RGB32);
    both.fill(Qt::red);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, before);
        painter.drawImage(0, 1024 + 8, after);
    }
    EXPECT_TRUE(both.save(folder + "/SideFoldersX11Test.SecondScreenThenFallback.png"));
    dock.kill();
    dock.wait();
    ::close(fd);
}

} // namespace
