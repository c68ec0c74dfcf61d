// Window levels on a real X display with a window manager: a toast card stays
// above the launcher that opens over it, and above it again after a click raised
// the launcher. The stacking is read back from the window manager's own list.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"

#include <QRect>

#include <gtest/gtest.h>

TEST(WindowLevels, AToastCardStaysAboveTheLauncher)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_LEVEL_HELPER);
    options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb" });
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 60;
    Subprocess helper(options);
    helper.start();

    XProbe stacking;
    xcb_window_t launcher = 0, card = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            launcher = stacking.windowOf(helper.pid(), { 670, 565 });
            card = stacking.windowOf(helper.pid(), { 364, 84 });
            return launcher && card;
        },
        15))
        << "the helper's panels did not appear";
    ASSERT_TRUE(stacking.clientRect(card).intersects(stacking.clientRect(launcher)));
    // The launcher, shown last and given the keyboard, comes out below the card.
    ASSERT_TRUE(waitUntil([&] { return stacking.active() == launcher; }, 5));
    EXPECT_TRUE(waitUntil([&] { return stacking.above(card, launcher); }, 5));
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(stacking.above(card, launcher)) << "the card did not stay above";

    // A click on the launcher raises it in the window manager; the card goes back on top.
    const QRect panel = stacking.clientRect(launcher);
    XTestClient pointer;
    pointer.click(panel.left() + 40, panel.top() + 40);
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(waitUntil([&] { return stacking.above(card, launcher); }, 5));

    helper.kill();
    helper.wait();
}
