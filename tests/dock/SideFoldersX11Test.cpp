// Side folders as real windows on an X display (Xvfb with openbox) that the
// platform reports as two screens side by side: a folder anchored to the second
// screen stands at its right edge, and moves to the first screen's when the second
// goes away. Shown by a helper program; the windows are read back from the server.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRect>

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

// The side panels of the helper's last report, once it said "ready" `reports` times.
std::optional<QList<Side>> sides(const QString& log, int reports)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<Side> last;
    QList<Side> current;
    int ready = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 6 && f[0] == "side")
            current.append({ f[1].toUInt(), QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()) });
        if (line == "ready") {
            ++ready;
            last = std::exchange(current, {});
        }
    }
    if (ready < reports)
        return std::nullopt;
    return last;
}

TEST(SideFoldersX11Test, AFolderOnTheSecondScreenFallsBackToTheFirstWhenItGoes)
{
    X11Session x11;
    ASSERT_TRUE(x11.start(true, 2560, 1024)) << x11.problem().toStdString();
    TestEnv env;
    const QString log = env.path("side.log");
    const QString flag = env.path("unplug");
    const int fd = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_SIDE_HELPER);
    options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb",
        "DELVANE_PLATFORM=real", "LANG=C.UTF-8", "DELVANE_SIDE_UNPLUG=" + flag });
    options.input = SubprocessOptions::Stream::Null;
    options.output = SubprocessOptions::Stream::Fd;
    options.outputFd = fd;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 120;
    Subprocess side(options);
    side.start();

    XProbe probe;
    QList<Side> first;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto got = sides(log, 1);
            if (got)
                first = *got;
            return got.has_value();
        },
        30));
    // One panel of one cell (tile 52, spacing 2: 60 points square), 7 points inside
    // the right edge of the second screen, at half height.
    ASSERT_EQ(first.size(), 1);
    const QRect expected(2560 - 7 - 60, (1024 - 60) / 2, 60, 60);
    EXPECT_EQ(first.first().frame, expected);
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(first.first().window); }, 30));
    EXPECT_EQ(probe.clientRect(first.first().window), expected) << "where the window manager put it";
    EXPECT_TRUE(waitUntil([&] { return drawn(expected); }, 30));
    const QImage before = screenImage(QRect(0, 0, 2560, 1024));

    // The second screen goes: the folder stands at the right edge of the first.
    QFile(flag).open(QIODevice::WriteOnly);
    QList<Side> second;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto got = sides(log, 2);
            if (got)
                second = *got;
            return got.has_value();
        },
        30));
    ASSERT_EQ(second.size(), 1);
    const QRect fallback(1280 - 7 - 60, (1024 - 60) / 2, 60, 60);
    EXPECT_EQ(second.first().frame, fallback);
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(second.first().window); }, 30));
    EXPECT_EQ(probe.clientRect(second.first().window), fallback);
    EXPECT_TRUE(waitUntil([&] { return drawn(fallback); }, 30));
    ASSERT_TRUE(waitUntil([&] { return !probe.viewable(first.first().window); }, 30))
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
    side.kill();
    side.wait();
    ::close(fd);
}

} // namespace
