// Delvane itself on an X server with a window manager: "/canvas" and "Fenster
// automatisch anordnen" lay the windows of another program out on the canvas;
// SIGTERM gives them back before the program ends, the escape hot key while it
// runs, and after a kill that left no time for that, the next start does.
#include "support/XProbe.h"

#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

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

bool eventually(const std::function<bool()>& done, double seconds = 15)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

class DelvaneCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start(true, 1280, 1024)) << x11.problem().toStdString();
        probe = std::make_unique<XProbe>();
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        options.arguments = { "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340", "Vier", "460x360" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        helper = std::make_unique<Subprocess>(options);
        helper->start();
        ASSERT_TRUE(eventually([this] { return clients().size() == 4; })) << "the helper's windows did not appear";
        QThread::msleep(300); // the window manager places and focuses them
        for (xcb_window_t window : clients())
            originals.insert(window, probe->frameOf(window));
    }

    void TearDown() override
    {
        if (delvane) {
            delvane->kill(SIGKILL);
            delvane->wait();
        }
        if (helper) {
            helper->kill();
            helper->wait();
        }
        probe.reset();
        x11.stop();
    }

    std::vector<xcb_window_t> clients()
    {
        std::vector<xcb_window_t> own;
        for (uint32_t window : probe->property(probe->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = probe->property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!pid.empty() && int(pid[0]) == helper->pid())
                own.push_back(window);
        }
        return own;
    }

    void launch()
    {
        // The canvas plug-in as the catalogue ships it, installed.
        QFile manifest(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/canvas.delvane/plugin.json"));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        env.write(".local/share/Delvane/Plugins/canvas.delvane/plugin.json", manifest.readAll());
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
        options.environment = QStringList {
            "HOME=" + env.home(),
            "XDG_RUNTIME_DIR=" + env.path(".run"),
            "XDG_CONFIG_HOME=" + env.path(".config"),
            "XDG_DATA_HOME=" + env.path(".local/share"),
            "DISPLAY=" + x11.display(),
            "DELVANE_PLATFORM=real",
            "PATH=/usr/bin:/bin",
        };
        options.input = SubprocessOptions::Stream::Null;
        options.output = options.error = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 90;
        delvane = std::make_unique<Subprocess>(options);
        delvane->start();
    }

    bool panelFocused()
    {
        const xcb_window_t active = probe->active();
        if (!active)
            return false;
        const std::vector<uint32_t> pid = probe->property(active, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return !pid.empty() && int(pid[0]) == delvane->pid();
    }

    // Types "/canvas", opens the canvas page and chooses "Fenster automatisch anordnen".
    void arrange()
    {
        ASSERT_TRUE(eventually([this] { return panelFocused(); })) << "the panel did not take the focus";
        XTestClient keys;
        for (xcb_keysym_t sym : { XK_slash, XK_c, XK_a, XK_n, XK_v, XK_a, XK_s }) {
            keys.chord({}, sym);
            QThread::msleep(60);
        }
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

    bool restored()
    {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value() || probe->hidden(it.key()))
                return false;
        return true;
    }

    TestEnv env;
    X11Session x11;
    std::unique_ptr<XProbe> probe;
    std::unique_ptr<Subprocess> helper;
    std::unique_ptr<Subprocess> delvane;
    QMap<xcb_window_t, QRect> originals;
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
        for (uint32_t window : probe->property(probe->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = probe->property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            const QRect frame = probe->frameOf(window);
            if (!pid.empty() && int(pid[0]) == delvane->pid() && frame.size() == QSize(378, 40)
                && !probe->hidden(window))
                return frame;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return toolbar().has_value(); })) << "no toolbar on the display";
    const QRect bar = *toolbar();
    EXPECT_EQ(bar.x() + bar.width() / 2, 640);
    EXPECT_LT(bar.top(), 40);

    // What the display shows, for a look.
    QThread::msleep(300);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* image
        = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 1280, 1024, ~0u), nullptr)) {
        if (xcb_get_image_data_length(image) == 1280 * 1024 * 4) {
            QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
            QImage(xcb_get_image_data(image), 1280, 1024, QImage::Format_RGB32)
                .save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/DelvaneCanvasTest_Surface.png"));
        }
        std::free(image);
    }
    xcb_disconnect(c);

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
