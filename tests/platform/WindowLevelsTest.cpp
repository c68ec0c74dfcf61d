// Window levels on a real X display with a window manager: a toast card stays
// above the launcher that opens over it, and above it again after a click raised
// the launcher. The stacking is read back from the window manager's own list.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
class Stacking {
public:
    Stacking()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Stacking() { xcb_disconnect(c_); }

    // Managed windows bottom to top.
    std::vector<xcb_window_t> order() { return values(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }

    // The window of `pid` whose client area has this size.
    xcb_window_t windowOf(qint32 pid, QSize size)
    {
        for (xcb_window_t window : order()) {
            const auto owner = values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (owner.empty() || qint32(owner.front()) != pid)
                continue;
            auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
            const bool match = geometry && geometry->width == size.width() && geometry->height == size.height();
            std::free(geometry);
            if (match)
                return window;
        }
        return XCB_WINDOW_NONE;
    }

    // The client area in root coordinates.
    QRect rect(xcb_window_t window)
    {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        QRect result;
        if (geometry && origin)
            result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return result;
    }

    bool above(xcb_window_t upper, xcb_window_t lower)
    {
        const auto list = order();
        const auto u = std::find(list.begin(), list.end(), upper);
        const auto l = std::find(list.begin(), list.end(), lower);
        return u != list.end() && l != list.end() && u > l;
    }

    xcb_window_t active()
    {
        const auto list = values(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return list.empty() ? 0 : list.front();
    }

private:
    std::vector<uint32_t> values(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        auto* atomReply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atomReply);
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom, type, 0, 4096), nullptr);
        std::vector<uint32_t> result;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return result;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
};
} // namespace

TEST(WindowLevels, AToastCardStaysAboveTheLauncher)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_LEVEL_HELPER);
    options.environment = QStringList { "HOME=" + env.home(), "XDG_RUNTIME_DIR=" + env.path(".run"),
        "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb", "PATH=/usr/bin:/bin" };
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 60;
    Subprocess helper(options);
    helper.start();

    Stacking stacking;
    xcb_window_t launcher = 0, card = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            launcher = stacking.windowOf(helper.pid(), { 670, 565 });
            card = stacking.windowOf(helper.pid(), { 364, 84 });
            return launcher && card;
        },
        15))
        << "the helper's panels did not appear";
    ASSERT_TRUE(stacking.rect(card).intersects(stacking.rect(launcher)));
    // The launcher, shown last and given the keyboard, comes out below the card.
    ASSERT_TRUE(waitUntil([&] { return stacking.active() == launcher; }, 5));
    EXPECT_TRUE(waitUntil([&] { return stacking.above(card, launcher); }, 5));
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(stacking.above(card, launcher)) << "the card did not stay above";

    // A click on the launcher raises it in the window manager; the card goes back on top.
    const QRect panel = stacking.rect(launcher);
    XTestClient pointer;
    pointer.click(panel.left() + 40, panel.top() + 40);
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(waitUntil([&] { return stacking.above(card, launcher); }, 5));

    helper.kill();
    helper.wait();
}
