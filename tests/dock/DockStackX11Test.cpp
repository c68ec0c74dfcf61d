// A tool folder's stack on a real X display (Xvfb with openbox): XTest clicks the
// folder's tile of a strip shown by the dock helper, the stack opens above the
// tile, Escape closes it; opened again, a click on the desktop closes it, and a
// click on the tile while it shows closes it too. A picture of the stack is saved.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

class DockStackX11Test : public DockOnDisplay {
protected:
    void TearDown() override
    {
        dock.stop();
        source.stop();
        x11.stop();
    }

    bool show(const QString& shot, const QString& groups = QStringLiteral("cmd:ask;chat,cmd:files,cmd:track"))
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { QStringLiteral("Classic Dock") },
            "dock.log", { "DELVANE_DOCK_GROUPS=" + groups, "DELVANE_DOCK_FOCUS=1", "DELVANE_DOCK_STACK_SHOT=" + shot });
        return waitUntil([&] { return lines().contains("ready"); }, 30);
    }

    QList<QByteArray> last(const QByteArray& kind)
    {
        const QList<QByteArray> all = lines();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->startsWith("stack ") || *it == "nostack")
                return it->split(' ').first() == kind ? it->split(' ') : QList<QByteArray> {};
        return {};
    }
    QRect stack()
    {
        const QList<QByteArray> f = last("stack");
        return f.size() == 5 ? QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()) : QRect();
    }
    bool closed() { return !last("nostack").isEmpty(); }
    QRect strip() { return readStrip(lines()).frame; }
    QRect toolOf(const QByteArray& key)
    {
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 6 && f[0] == "tool" && f[5] == key)
                return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
        return {};
    }

    DockProgram source;
};

TEST_F(DockStackX11Test, AFolderOpensItsStackAboveItsTileAndEscapeOrAClickElsewhereClosesIt)
{
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString shot = folder + "/DockStackX11Test.FolderStack.png";
    QFile::remove(shot);
    XProbe probe;
    ASSERT_TRUE(show(shot));
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Fokus") != XCB_WINDOW_NONE; }, 30));
    const xcb_window_t focus = probe.windowTitled("Fokus");
    XTestClient pointer;
    // The helper's own window has the keyboard, as the launcher panel would.
    const QRect focusFrame = probe.frameOf(focus);
    pointer.click(focusFrame.center().x(), focusFrame.center().y());
    ASSERT_TRUE(waitUntil([&] { return probe.active() == focus; }, 30));

    const QRect tile = toolOf("tool:chat");
    ASSERT_FALSE(tile.isEmpty()) << "the folder's tile";
    pointer.click(tile.center().x(), tile.center().y());
    ASSERT_TRUE(waitUntil([&] { return !stack().isEmpty(); }, 30));
    const QRect open = stack();
    EXPECT_EQ(open.size(), QSize(306, 132)) << "three members in one row";
    EXPECT_EQ(open.bottom() + 1, strip().top() - 15) << "15 above the dock";
    EXPECT_NEAR(open.center().x(), tile.center().x(), 2);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(shot); }, 30));
    const QImage picture(shot);
    EXPECT_FALSE(picture.isNull());

    // Escape closes it.
    pointer.key(XK_Escape, true);
    pointer.key(XK_Escape, false);
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 30));

    // A click on the desktop closes it.
    pointer.click(tile.center().x(), tile.center().y());
    ASSERT_TRUE(waitUntil([&] { return !stack().isEmpty(); }, 30));
    pointer.click(700, 300);
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 30));

    // A click on its own tile closes it too, through the tile, not the press.
    pointer.click(tile.center().x(), tile.center().y());
    ASSERT_TRUE(waitUntil([&] { return !stack().isEmpty(); }, 30));
    pointer.click(tile.center().x(), tile.center().y());
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 30));
}

// Another program drags a file over XDND onto the middle of the strip: the
// strip takes it as a link and keeps the file in the dock.
TEST_F(DockStackX11Test, AFileDraggedFromAnotherProgramOntoTheStripIsKept)
{
    XProbe probe;
    ASSERT_TRUE(show(QString(), QStringLiteral("cmd:ask;chat")));
    env.write("Dokumente/brief.txt", "Hallo");
    const QString file = env.path("Dokumente/brief.txt");
    source.start(env, x11.display(), QStringLiteral(DELVANE_DRAG_SOURCE), { file }, QStringLiteral("source.log"));
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Quelle") != XCB_WINDOW_NONE; }, 30));
    const QRect from = probe.frameOf(probe.windowTitled("Quelle"));
    ASSERT_TRUE(waitUntil([&] { return !probe.frameOf(probe.windowTitled("Quelle")).isEmpty(); }, 30));
    const QRect dockFrame = strip();
    ASSERT_FALSE(dockFrame.isEmpty());
    const QPoint to(dockFrame.left() + 30, dockFrame.center().y());

    XTestClient pointer;
    pointer.move(from.center().x(), from.center().y());
    pointer.button(true);
    // The drag runs in steps, as a hand moves.
    for (int n = 1; n <= 24; ++n) {
        pointer.move(from.center().x() + (to.x() - from.center().x()) * n / 24,
            from.center().y() + (to.y() - from.center().y()) * n / 24);
        QThread::msleep(20);
    }
    pointer.move(to.x() + 1, to.y());
    QThread::msleep(100);
    pointer.button(false);
    auto sourceSaid = [&] { return source.lines().join('\n'); };
    ASSERT_TRUE(waitUntil([&] { return sourceSaid().contains("dropped"); }, 30)) << sourceSaid().constData();
    EXPECT_TRUE(sourceSaid().contains("dropped link")) << sourceSaid().constData();
    ASSERT_TRUE(waitUntil([&] { return lines().contains("pins " + file.toUtf8()); }, 30));
}

} // namespace
