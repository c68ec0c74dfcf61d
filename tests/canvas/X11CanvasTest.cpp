// The canvas desktop on a real X server with a window manager (Xvfb, openbox):
// the windows of our helper client follow the camera, a window that cannot
// shrink shows only as an outline, and stopping gives every window its frame back.
#include "RealDisplay.h"

#include "canvas/CanvasDesktop.h"
#include "canvas/CanvasSurface.h"
#include "platform/EventTaps.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "support/XTestClient.h"
#include "windows/WindowInfo.h"

#include <QMap>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <thread>

namespace {

// The tests read the desktop's own state (drivers, visible, writing, outlines) to know when to
// look, and the probe to learn where the server really has the windows. The desktop is made after
// the base class has set up the display and is gone before the base class takes it down.
class X11CanvasTest : public CanvasOnARealDisplay {
protected:
    void SetUp() override
    {
        CanvasOnARealDisplay::SetUp();
        desktop = std::make_unique<CanvasDesktop>();
    }

    void TearDown() override
    {
        // This also runs after a test that broke off at an ASSERT, so no window stays displaced.
        // It follows the tests' own stop as well, and comes for a desktop that was never started,
        // so stop has to bear both.
        if (desktop)
            desktop->stop(true);
        desktop.reset();
        CanvasOnARealDisplay::TearDown();
    }

    // The list only supplies the ids; the frames come from the server through the probe. The map
    // is sorted by window id, so first() and last() mean the lowest and highest id, not the order
    // in which the titles were passed.
    QMap<xcb_window_t, QRect> framesOf(qint32 pid)
    {
        QMap<xcb_window_t, QRect> frames;
        for (const auto& [owner, info] : WindowInfo::list(pid))
            frames.insert(xcb_window_t(*info.id), probe->frameOf(*info.id));
        return frames;
    }

    // Equal within the decorations: a window manager may round a size to what the
    // client allows, never by more than its frame.
    bool near(const QRect& actual, const QRectF& expected, xcb_window_t window)
    {
        const std::vector<uint32_t> e = probe->extents(window);
        // The widest of the four extents is the tolerance for position and size alike: extents of
        // 1, 1, 20 and 5 allow 20. The 1 keeps a pixel of rounding for a window without
        // decorations.
        const double slack = std::max({ e[0], e[1], e[2], e[3], 1u });
        return std::abs(actual.x() - expected.x()) <= slack && std::abs(actual.y() - expected.y()) <= slack
            && std::abs(actual.width() - expected.width()) <= slack
            && std::abs(actual.height() - expected.height()) <= slack;
    }

    // Every projected window where the plane puts it.
    bool followsThePlane(QString* problem)
    {
        drainEvents();
        // While a write is pending the plane is ahead of the windows, and comparing would report a
        // mismatch that is about to vanish. The problem text is left as it was, so after a timeout
        // it can be empty or come from an earlier round.
        if (desktop->writing || desktop->dirty)
            return false;
        const QMap<qint64, QRectF> frames = desktop->plane.frames(desktop->viewport);
        // Only visible windows are compared, so an empty set passes. A caller therefore has to
        // check the size of the set as well.
        for (qint64 id : std::as_const(desktop->visible)) {
            const QRect actual = probe->frameOf(xcb_window_t(id));
            if (!near(actual, frames.value(id), xcb_window_t(id))) {
                *problem = QStringLiteral("%1 at %2,%3 %4x%5")
                               .arg(id)
                               .arg(actual.x())
                               .arg(actual.y())
                               .arg(actual.width())
                               .arg(actual.height());
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<CanvasDesktop> desktop;
};

TEST_F(X11CanvasTest, TheRealWindowsFollowPanAndZoomAndGoBackAtTheEnd)
{
    const qint32 pid = startHelper({ "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340", "Vier", "460x360" }, 4);
    ASSERT_TRUE(pid);
    const QMap<xcb_window_t, QRect> originals = framesOf(pid);
    ASSERT_EQ(originals.size(), 4);
    const std::optional<RunningApp> peer = workspace().application(pid);
    ASSERT_TRUE(peer);

    desktop->start(peer, false);
    ASSERT_TRUE(desktop->running) << desktop->message.toStdString();
    // Windows are taken over after start has returned. Panning before all four have a driver could
    // leave some behind.
    ASSERT_TRUE(waitUntil([&] { return desktop->drivers.size() == 4; }));
    EXPECT_EQ(framesOf(pid), originals) << "taking the windows moves none";

    desktop->pan(200, 0, std::nullopt);
    EXPECT_TRUE(waitUntil([&] {
        // The comparison is exact, without the slack of near: a pan changes no size, so there is
        // nothing for the window manager to round.
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value().translated(200, 0))
                return false;
        return true;
    })) << "every window 200 points to the right";

    desktop->zoom(0.5, desktop->viewport.center());
    QString problem;
    EXPECT_TRUE(waitUntil([&] { return followsThePlane(&problem); })) << problem.toStdString();
    EXPECT_EQ(desktop->visible.size(), 4) << "all four shrank to half their size";
    // Half the size is the aim, and 0.6 leaves room for decorations and rounding: a frame 400 wide
    // should come to about 200 and must be under 240.
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        EXPECT_LT(probe->frameOf(it.key()).width(), it.value().width() * 0.6);

    desktop->stop(true);
    // Zoomed frames may be off by the slack, but the way back must be exact. It has to come from
    // the remembered frames, not from scaling up the rounded ones.
    EXPECT_TRUE(waitUntil([&] { return framesOf(pid) == originals; }, 5)) << "every window back where it was";
}

TEST_F(X11CanvasTest, AWindowThatCannotShrinkBecomesAnOutline)
{
    ASSERT_TRUE(startHelper({ "Eins", "400x300" }, 1));
    const qint32 fixed = startHelper({ "--least", "Starr", "500x400" }, 1);
    ASSERT_TRUE(fixed);
    const QRect original = framesOf(fixed).first();
    const auto window = framesOf(fixed).firstKey();

    desktop->start(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return desktop->drivers.contains(window); }));
    desktop->zoom(0.5, desktop->viewport.center());
    // The outline alone is not enough: the limits and the parked position are read next, so the
    // last write must have finished too.
    EXPECT_TRUE(waitUntil([&] { return desktop->outlines.contains(window) && !desktop->writing; }))
        << "it kept its size, and its box is smaller now";
    // The limit is learnt from the window's refusal. At zoom 0.5 its box is about 250 wide while
    // the window stays at 500 or more, and that width is what has to be remembered.
    EXPECT_GE(desktop->limits.value(window).width(), original.width());
    // Asked to the corner, where the window manager keeps a small part of it on
    // the screen (openbox: 50 points).
    EXPECT_TRUE(waitUntil([&] {
        const QRect frame = probe->frameOf(window);
        // The bounds are 1180 and 924. A window at least 500 by 400 in size cannot begin there and
        // still lie wholly on a 1280 by 1024 screen.
        return frame.x() > 1280 - 100 && frame.y() > 1024 - 100;
    })) << "the real window waits in the corner, not at "
        << probe->frameOf(window).x() << "," << probe->frameOf(window).y();

    desktop->stop(true);
    EXPECT_TRUE(waitUntil([&] { return probe->frameOf(window) == original; }, 5));
}

TEST_F(X11CanvasTest, AWindowMovedByAnotherProgramGoesBackToItsBox)
{
    const qint32 pid = startHelper({ "Eins", "400x300" }, 1);
    ASSERT_TRUE(pid);
    const QRect original = framesOf(pid).first();
    const xcb_window_t window = framesOf(pid).firstKey();
    desktop->start(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return desktop->drivers.contains(window); }));

    // As a pager would: x and y (flags 1 << 8 | 1 << 9), north-west gravity, from a tool.
    probe->request(window, "_NET_MOVERESIZE_WINDOW", { 1 | (1 << 8) | (1 << 9) | (2 << 12), 700, 500, 0, 0 });
    // This wait proves that the foreign move took place. Without it the next one could pass at
    // once, because the window starts out at its original frame.
    EXPECT_TRUE(waitUntil([&] { return probe->frameOf(window).topLeft() == QPoint(700, 500); }, 5));
    EXPECT_TRUE(waitUntil([&] { return probe->frameOf(window) == original; }, 5))
        << "the move was noticed and the window sent back to its box";
    // The move must not be adopted as a new place on the plane. Before any pan or zoom, plane and
    // screen coordinates agree, so the box equals the original frame.
    EXPECT_EQ(desktop->plane.boxes.value(window), QRectF(original));
}

// The pointer tap holds the gesture buttons on the server itself: a ⌃⌥ drag (Super
// and Alt) anywhere pans the real windows, and a middle click that is no drag
// still reaches the window under the pointer.
TEST_F(X11CanvasTest, ASuperAltDragPansTheWindowsAndAMiddleClickStillReachesOne)
{
    // The given places keep the two windows apart, so a click inside one cannot land on the other.
    // Frames are recorded only once both are listed and settled, since they are the reference for
    // the rest of the test.
    const qint32 pid = helpers.start({ "--clicks", "Eins", "400x300+100+100", "Zwei", "420x320+600+200" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(pid).size() == 2 && probe->settled(); }));
    const QMap<xcb_window_t, QRect> originals = framesOf(pid);
    const std::optional<RunningApp> peer = workspace().application(pid);
    ASSERT_TRUE(peer);
    desktop->start(peer, false);
    ASSERT_TRUE(desktop->running) << desktop->message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return desktop->drivers.size() == 2; }));
    // Without the tap the windows would get the clicks directly, and the checks below would pass
    // without proving anything.
    ASSERT_TRUE(desktop->surface && desktop->surface->tap) << "the buttons could be grabbed";

    XTestClient x;
    ASSERT_EQ(x.maskOf(XK_Super_L), XCB_MOD_MASK_4);
    const QRect first = originals.first();
    // The helper shows the last button it received as its title, \"Taste 2\" for the middle one.
    // The titles are read afresh on each call, so the lambda can be polled.
    const auto titles = [pid] {
        QStringList list;
        for (const auto& [owner, info] : WindowInfo::list(pid))
            list << info.title;
        return list;
    };
    x.click(first.x() + 50, first.y() + 80, 2);
    EXPECT_TRUE(waitUntil([&] { return titles().contains("Taste 2"); })) << titles().join(", ").toStdString();

    // While the main thread is busy (here: waiting for the thread below), the tap
    // answers from its own thread, and the click gets through.
    const xcb_window_t second = originals.lastKey();
    const QRect secondFrame = originals.last();
    bool reached = false;
    // The thread uses X connections of its own and no Qt event loop. The flag needs no lock,
    // because the main thread reads it only after the join.
    std::thread clicker([second, secondFrame, &reached] {
        XTestClient z;
        z.click(secondFrame.x() + 50, secondFrame.y() + 80, 2);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const QByteArray name = "_NET_WM_NAME";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
        // 250 rounds of 20 ms give the click about five seconds. The loop has to end by itself,
        // because the main thread is stuck in join until then.
        for (int i = 0; i < 250 && !reached; ++i) {
            // The length counts units of four bytes, so 64 allows a title of 256 bytes. A failed
            // request gives a null reply, which counts as not reached and is tried again.
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, second, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
            reached = reply
                && QByteArray(
                       static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))
                    == "Taste 2";
            std::free(reply);
            if (!reached)
                QThread::msleep(20);
        }
        std::free(atom);
        xcb_disconnect(c);
    });
    // The join is what keeps the main thread busy. Handling events here would let it answer the
    // click and defeat the check.
    clicker.join();
    EXPECT_TRUE(reached) << "the click reached the window while the main thread did nothing";

    // Both keys go down before the drag and come up after it, so the modifiers are held for the
    // whole gesture. The drag runs from (60, 90) to (160, 130) within the window, which gives the
    // 100 and 40 expected below.
    x.key(XK_Super_L, true);
    x.key(XK_Alt_L, true);
    x.drag(QPoint(first.x() + 60, first.y() + 90), QPoint(first.x() + 160, first.y() + 130));
    x.key(XK_Alt_L, false);
    x.key(XK_Super_L, false);
    EXPECT_TRUE(waitUntil([&] {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value().translated(100, 40))
                return false;
        return true;
    })) << "every window 100 points right and 40 down";
    // A left press that had got through would have replaced the \"Taste 2\" from the earlier
    // clicks.
    EXPECT_EQ(titles().count("Taste 1"), 0) << "the drag went to the canvas, not the window";

    desktop->stop(true);
    EXPECT_TRUE(waitUntil([&] { return framesOf(pid) == originals; }, 5));
    // With the canvas gone the middle button is the window's again, drag or not.
    x.drag(QPoint(first.x() + 60, first.y() + 90), QPoint(first.x() + 61, first.y() + 90));
}

TEST_F(X11CanvasTest, TheLeftButtonIsReadFromTheServer)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto press = [c](bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Faking input has no reply, so asking for the focus serves as a round trip: once it is
        // answered, the server has handled the button. Otherwise leftButtonDown could ask too
        // early over another connection.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    EXPECT_FALSE(eventTaps().leftButtonDown());
    press(true);
    // An EXPECT, not an ASSERT: the release below must still run after a failure, or the button
    // would stay down on the server for the tests that follow.
    EXPECT_TRUE(eventTaps().leftButtonDown());
    press(false);
    EXPECT_FALSE(eventTaps().leftButtonDown());
    xcb_disconnect(c);
}

} // namespace
