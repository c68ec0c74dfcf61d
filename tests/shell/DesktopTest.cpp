// Delvane as a desktop program on an X server with a window manager: the panel
// opens at start, floats on every desktop and skips the taskbar, the panel
// shortcut (sent through XTest) hides and shows it, and SIGTERM ends it cleanly.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
class Display {
public:
    Display()
        : connection_(xcb_connect(nullptr, nullptr))
        , symbols_(xcb_key_symbols_alloc(connection_))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Display()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    std::vector<quint32> property(xcb_window_t window, const char* name)
    {
        std::vector<quint32> values;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_ANY, 0, 1024), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // The managed window of `pid` with the launcher's size.
    xcb_window_t panelOf(int pid)
    {
        for (quint32 window : property(root_, "_NET_CLIENT_LIST")) {
            const std::vector<quint32> owner = property(window, "_NET_WM_PID");
            if (owner.empty() || int(owner[0]) != pid)
                continue;
            xcb_get_geometry_reply_t* geometry
                = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
            const bool launcher = geometry && geometry->width == 670 && geometry->height == 565;
            std::free(geometry);
            if (launcher)
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    void chord(const QList<xcb_keysym_t>& keys)
    {
        for (xcb_keysym_t key : keys)
            fake(key, true);
        for (auto it = keys.crbegin(); it != keys.crend(); ++it)
            fake(*it, false);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    void fake(xcb_keysym_t sym, bool down)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(
            connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_;
    xcb_window_t root_ = 0;
};

bool eventually(const std::function<bool()>& done, double seconds)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

// The keys of the five shortcut choices: ⌥ Alt, ⌃ Super, ⌘ Control, ⇧ Shift.
QList<xcb_keysym_t> keysOf(int index)
{
    switch (index) {
    case 0:
        return { XK_Alt_L, XK_space };
    case 1:
        return { XK_Super_L, XK_Alt_L, XK_k };
    case 2:
        return { XK_Control_L, XK_Shift_L, XK_space };
    case 3:
        return { XK_Alt_L, XK_k };
    default:
        return { XK_Control_L, XK_space };
    }
}

int storedShortcut(const TestEnv& env)
{
    for (const QFileInfo& file : QDir(env.path(".config/Delvane")).entryInfoList({ "*.json" }, QDir::Files)) {
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject values = QJsonDocument::fromJson(f.readAll()).object();
            if (values.contains("shortcutIndex"))
                return values.value("shortcutIndex").toInt(-1);
        }
    }
    return -1;
}
} // namespace

TEST(Desktop, ShortcutTogglesThePanelOfTheRunningProgram)
{
    TestEnv env;
    X11Session x11;
    if (!x11.start(true))
        GTEST_FAIL() << x11.problem().toStdString();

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
    options.timeoutSeconds = 60;
    Subprocess delvane(options);
    delvane.start();

    Display display;
    xcb_window_t panel = XCB_WINDOW_NONE;
    ASSERT_TRUE(eventually([&] { return (panel = display.panelOf(delvane.pid())) != XCB_WINDOW_NONE; }, 15))
        << "no launcher panel appeared";
    EXPECT_TRUE(display.viewable(panel));
    // On every desktop, and out of the taskbar.
    EXPECT_EQ(display.property(panel, "_NET_WM_DESKTOP"), std::vector<quint32> { 0xFFFFFFFF });
    const std::vector<quint32> state = display.property(panel, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), display.atom("_NET_WM_STATE_SKIP_TASKBAR")), state.end());

    const int shortcut = storedShortcut(env);
    ASSERT_GE(shortcut, 0) << "no shortcut was registered";
    display.chord(keysOf(shortcut));
    EXPECT_TRUE(eventually([&] { return !display.viewable(panel); }, 5)) << "the shortcut did not hide the panel";
    display.chord(keysOf(shortcut));
    EXPECT_TRUE(eventually([&] { return display.viewable(panel); }, 5)) << "the shortcut did not show the panel";

    delvane.kill(SIGTERM);
    const SubprocessResult result = delvane.wait();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}
