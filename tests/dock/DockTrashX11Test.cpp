// The Trash's badge on a real strip (Xvfb with openbox): the dock program counts
// and watches the Trash of its home, and an item another program moves into the
// Trash, or takes out of it, shows on the screen.
#include "dock/DockTrash.h"
#include "support/XProbe.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

namespace {

class DockTrashX11Test : public DockOnDisplay {
protected:
    // Starts the dock and waits for its strip and the Trash button's slot.
    bool show()
    {
        dock.start(
            env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { QStringLiteral("Segmented") }, "dock.log");
        return waitUntil(
            [&] {
                const std::optional<StripReport> strip = readyStrip();
                if (!strip)
                    return false;
                frame = strip->frame;
                trashSlot = strip->slotRects().value("dock:trash");
                return !frame.isEmpty() && !trashSlot.isEmpty();
            },
            30);
    }

    // The red badge shows over the Trash button (its top strip of the panel).
    bool badgeShown()
    {
        const QImage shot = screenImage(QRect(trashSlot.left(), frame.top(), trashSlot.width(), 24));
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                    ++red;
            }
        return red > 40;
    }

    QRect frame;
    QRect trashSlot;
};

TEST_F(DockTrashX11Test, TheBadgeFollowsItemsMovedIntoAndOutOfTheTrash)
{
    ASSERT_TRUE(show());
    env.write("Desktop/alt.txt", "weg damit");
    // Once the dock has drawn the empty Trash: no badge.
    ASSERT_TRUE(waitUntil([&] { return !screenImage(frame).isNull(); }, 30));
    EXPECT_FALSE(badgeShown());

    const QString trash = TrashFolder::dir();
    TrashFolder::move(env.path("Desktop/alt.txt"), trash);
    EXPECT_TRUE(waitUntil([&] { return badgeShown(); }, 30)) << "the watch counts the new item";
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    screenImage(frame).save(shots + "/DockTrashX11Test_badge.png");

    // Emptied by another program.
    QDir(trash + "/files").removeRecursively();
    QDir(trash + "/info").removeRecursively();
    EXPECT_TRUE(waitUntil([&] { return !badgeShown(); }, 30));
}

} // namespace
