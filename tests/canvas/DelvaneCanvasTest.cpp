// Delvane itself on an X server with a window manager: "/canvas" and "Fenster
// automatisch anordnen" lay the windows of another program out on the canvas;
// SIGTERM gives them back before the program ends, the escape hot key while it
// runs, and after a kill that left no time for that, the next start does.
#include "support/DelvaneOnTheDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QThread>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

class DelvaneCanvasTest : public DelvaneOnTheDesktop {
protected:
    void launch() { DelvaneOnTheDesktop::launch(QStringLiteral("canvas.delvane")); }

    // Types "/canvas", opens the canvas page and chooses "Fenster automatisch anordnen".
    void arrange()
    {
        typeIntoThePanel({ XK_slash, XK_c, XK_a, XK_n, XK_v, XK_a, XK_s });
        XTestClient keys;
        QThread::msleep(300);
        keys.chord({}, XK_Return);
        QThread::msleep(500);
        keys.chord({}, XK_Down);
        QThread::msleep(200);
        keys.chord({}, XK_Return);
    }

    bool arranged()
    {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) == it.value())
                return false;
        return true;
    }
};

TEST_F(DelvaneCanvasTest, SigtermGivesTheWindowsBack)
{
    launch();
    arrange();
    ASSERT_TRUE(eventually([this] { return arranged(); })) << "the windows were not arranged";
    delvane->kill(SIGTERM);
    const SubprocessResult result = delvane->wait();
    delvane.reset();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(eventually([this] { return restored(); }, 5)) << "the windows did not come back";
    EXPECT_FALSE(QFile::exists(env.path(".run/canvas-frames.json")));
}

// The running canvas shows its toolbar at the top centre of the display, above the
// windows; its last button ends the canvas.
TEST_F(DelvaneCanvasTest, TheToolbarShowsAndItsQuitButtonEndsTheCanvas)
{
    launch();
    arrange();
    ASSERT_TRUE(eventually([this] { return arranged(); })) << "the windows were not arranged";
    const auto toolbar = [this]() -> std::optional<QRect> {
        for (uint32_t window : probe->clients()) {
            const QRect frame = probe->frameOf(window);
            if (ownedBy(window, delvane->pid()) && frame.size() == QSize(378, 40) && !probe->hidden(window))
                return frame;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return toolbar().has_value(); })) << "no toolbar on the display";
    const QRect bar = *toolbar();
    EXPECT_EQ(bar.x() + bar.width() / 2, 640);
    EXPECT_LT(bar.top(), 40);

    // What the display shows, for a look.
    eventually([this] { return probe->settled(); }, 5);
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    screenImage(QRect(0, 0, 1280, 1024))
        .save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/DelvaneCanvasTest_Surface.png"));

    XTestClient pointer;
    pointer.click(bar.x() + 342 + 14, bar.y() + 4 + 16);
    EXPECT_TRUE(eventually([this] { return restored(); })) << "the quit button did not end the canvas";
}

TEST_F(DelvaneCanvasTest, TheEscapeHotKeyEndsTheCanvas)
{
    launch();
    arrange();
    ASSERT_TRUE(eventually([this] { return arranged(); })) << "the windows were not arranged";
    // ⌃ ⌥ Esc: Super, Alt and Escape here.
    XTestClient keys;
    keys.chord({ XK_Super_L, XK_Alt_L }, XK_Escape);
    EXPECT_TRUE(eventually([this] { return restored(); })) << "the hot key did not stop the canvas";
}

TEST_F(DelvaneCanvasTest, AStartAfterAKillGivesTheWindowsBack)
{
    launch();
    arrange();
    ASSERT_TRUE(eventually([this] { return arranged(); })) << "the windows were not arranged";
    ASSERT_TRUE(eventually([this] { return QFile::exists(env.path(".run/canvas-frames.json")); }));
    QThread::msleep(300);
    delvane->kill(SIGKILL);
    delvane->wait();
    delvane.reset();
    QThread::msleep(300);
    EXPECT_FALSE(restored());
    launch();
    EXPECT_TRUE(eventually([this] { return restored(); })) << "the next start did not give the windows back";
    delvane->kill(SIGTERM);
    delvane->wait();
    delvane.reset();
}

} // namespace
