// The dock's strips on a real X display (Xvfb with openbox, no compositor), shown
// by a helper program as the program shows them: what the window manager makes
// of them, read back from the X server, and a picture of each look.
#include "base/Subprocess.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DockStripX11Test : public DockOnDisplay {
protected:
    // A kept desktop entry whose program is the window tests' X11 client.
    QString entry(const QString& id, const QString& name)
    {
        return DockOnDisplay::entry(id, name, DELVANE_WINDOW_HELPER " Fenster 300x200");
    }

    // Starts the dock in a look and waits until it reports its strip.
    bool show(const QString& look, const QString& drawn)
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER),
            { look, entry("delvane-eins", "Eins"), entry("delvane-zwei", "Zwei"), entry("delvane-drei", "Drei") },
            "dock-" + look + ".log", { "DELVANE_DOCK_SHOT=" + drawn });
        return waitUntil(
            [&] {
                const std::optional<StripReport> strip = readyStrip();
                if (!strip)
                    return false;
                panel = strip->panel;
                edge = strip->edge;
                frame = strip->frame;
                return panel != 0;
            },
            30);
    }

    // What the screen shows in a rectangle.
    QImage capture(const QRect& r) { return screenImage(r); }

    uint32_t panel = 0;
    uint32_t edge = 0;
    QRect frame;
};

TEST_F(DockStripX11Test, EachLookIsADockOnEveryDesktopThatNeverTakesTheFocus)
{
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    XProbe probe;
    // An ordinary window of another program has the focus.
    SubprocessOptions other;
    other.program = QStringLiteral(DELVANE_WINDOW_HELPER);
    other.arguments = { "Vorne", "400x300" };
    other.input = other.output = other.error = SubprocessOptions::Stream::Null;
    Subprocess front(other);
    front.start();
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Vorne") != XCB_WINDOW_NONE; }, 30));
    const xcb_window_t vorne = probe.windowTitled("Vorne");
    ASSERT_TRUE(waitUntil([&] { return probe.active() == vorne; }, 30));
    const std::vector<uint32_t> area = probe.property(probe.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    for (const char* look : { "Classic Dock", "Segmented", "Taskbar" }) {
        SCOPED_TRACE(look);
        const QString name = QString::fromUtf8(look).remove(QLatin1Char(' '));
        const QString base = folder + "/DockStripX11Test." + name;
        panel = 0;
        ASSERT_TRUE(show(QString::fromUtf8(look), base + ".drawn.png"));
        ASSERT_TRUE(waitUntil([&] { return probe.managed(panel) && probe.viewable(panel); }, 30));

        const std::vector<uint32_t> type = probe.property(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        ASSERT_FALSE(type.empty());
        EXPECT_EQ(type.front(), probe.atom("_NET_WM_WINDOW_TYPE_DOCK"));
        EXPECT_EQ(probe.property(panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t> { 0xFFFFFFFF });
        // Where the strip said it is, without a frame, at the bottom of the screen.
        EXPECT_EQ(probe.clientRect(panel), frame);
        EXPECT_EQ(probe.frameOf(panel), frame);
        EXPECT_EQ(frame.bottom() + 1, std::string(look) == "Taskbar" ? 1024 : 1024 - 6);
        // It reserves no room: the work area stays the whole screen.
        EXPECT_EQ(probe.property(probe.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL), area);
        // The first ICCCM hint field with its input flag: no keyboard input.
        const std::vector<uint32_t> hints = probe.property(panel, "WM_HINTS", XCB_ATOM_WM_HINTS);
        ASSERT_GE(hints.size(), 2u);
        EXPECT_TRUE(hints[0] & 1u);
        EXPECT_EQ(hints[1], 0u);
        EXPECT_FALSE(probe.viewable(edge)) << "the auto-hide edge shows only while the dock hides";

        // A click on the strip leaves the focus where it was (at its left end,
        // where no tile launches anything).
        XTestClient pointer;
        pointer.click(frame.left() + 3, frame.center().y());
        drainEvents();
        EXPECT_EQ(probe.active(), vorne);

        // What the X server shows once the strip has drawn itself (no compositor:
        // the clear parts are black).
        QImage shot;
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = capture(frame);
                for (int y = 0; y < shot.height(); y += 2)
                    for (int x = 0; x < shot.width(); x += 2)
                        if (qGray(shot.pixel(x, y)) > 60)
                            return true;
                return false;
            },
            30));
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(base + ".png"));
        EXPECT_TRUE(QImage(base + ".drawn.png").size() == frame.size());

        dock.stop();
        ASSERT_TRUE(waitUntil([&] { return !probe.exists(panel); }, 30));
    }
    front.kill();
    front.wait();
}

} // namespace
