// The dock's stacks on a real X display (Xvfb with openbox, XTest for the
// pointer): files that appear in the downloads folder of the test's home show in
// the downloads stack opened from the button, in each of its three views, and
// from a downloads folder parked at a screen side; a tool folder at a side opens
// its stack beside itself; a quick action dragged from the launcher's list onto
// the strip becomes a tool slot. Pictures of the stacks are saved.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");

class DockDownloadsX11Test : public DockOnDisplay {
protected:
    void SetUp() override
    {
        DockOnDisplay::SetUp();
        QDir().mkpath(shots);
    }

    bool show(const QStringList& extra)
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { QStringLiteral("Segmented") },
            QStringLiteral("dock.log"), extra);
        hand = std::make_unique<XTestClient>();
        return waitUntil([&] { return lines().contains("ready"); }, 30) && waitUntil([&] { return stripShown(); }, 30);
    }
    QList<QByteArray> last(const QByteArray& kind) const { return dock.last(kind); }
    static QRect rect(const QList<QByteArray>& f, int from = 1)
    {
        return f.size() >= from + 4
            ? QRect(f[from].toInt(), f[from + 1].toInt(), f[from + 2].toInt(), f[from + 3].toInt())
            : QRect();
    }
    QRect strip() { return rect(last("strip"), 3); }
    // The open stack's frame; none once it closed.
    QRect stack()
    {
        const QList<QByteArray> all = lines();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (*it == "nostack")
                return {};
            if (it->startsWith("stack "))
                return rect(it->split(' '));
        }
        return {};
    }
    // The first line naming `key` at its end, as a rectangle (tool and folder lines).
    QRect named(const QByteArray& kind, const QByteArray& key)
    {
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 6 && f[0] == kind && f[5] == key)
                return rect(f);
        }
        return {};
    }
    // The utility slot's middle on the strip.
    QPoint slotMiddle(const QByteArray& key)
    {
        const QRect dock = strip();
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 4 && f[0] == "slot" && f[3] == key)
                return QPoint(f[1].toInt() + f[2].toInt() / 2, dock.center().y());
        }
        return {};
    }
    // The downloads stack shows this view with these names.
    bool downloads(const QByteArray& view, const QList<QByteArray>& names)
    {
        const QList<QByteArray> f = last("downloads");
        if (f.size() < 2 || f[1] != view)
            return false;
        const QList<QByteArray> shown = f.size() > 2 ? f.mid(2).join(' ').split('|') : QList<QByteArray> {};
        return std::all_of(names.cbegin(), names.cend(), [&shown](const QByteArray& n) { return shown.contains(n); });
    }
    void download(const QString& name) { env.write("Downloads/" + name, "Inhalt"); }
    // A click as a hand makes it: the pointer rests on the spot first, since a
    // press in the same instant as the pointer's entry into a window can be taken
    // by a pointer grab and never reach it.
    void click(const QPoint& at)
    {
        hand->move(at.x(), at.y());
        hand->click(at.x(), at.y());
    }
    // The strip's window is on the screen.
    bool stripShown()
    {
        const QList<QByteArray> f = last("strip");
        XProbe probe;
        return f.size() == 7 && probe.viewable(xcb_window_t(f[1].toULongLong()));
    }

    // Made once the display runs.
    std::unique_ptr<XTestClient> hand;
};

TEST_F(DockDownloadsX11Test, ANewDownloadShowsInTheStackOfTheButtonInEachView)
{
    QDir().mkpath(env.path("Downloads"));
    for (int k = 0; k < 3; ++k)
        download(QStringLiteral("Datei %1.txt").arg(k));
    ASSERT_TRUE(show({ "DELVANE_DOCK_STACK_SHOT=" + shots + "/DockDownloadsX11Test_%1.png" }));
    const QPoint button = slotMiddle("dock:downloads");
    ASSERT_FALSE(button.isNull()) << "the downloads button";
    click(button);
    ASSERT_TRUE(waitUntil(
        [&] {
            return downloads("list", { "Datei 0.txt", "Datei 2.txt" });
        },
        30))
        << lines().join('\n').constData();
    ASSERT_TRUE(waitUntil([&] { return stack().height() == 144 + 67; }, 30)) << "three rows of the list";
    const QRect list = stack();
    EXPECT_EQ(list.width(), 376);
    EXPECT_EQ(list.bottom() + 1, strip().top() - 15);
    EXPECT_GE(list.left(), 8);

    // A second click closes it; what arrived meanwhile shows at the next opening.
    click(button);
    ASSERT_TRUE(waitUntil([&] { return stack().isEmpty(); }, 30));
    for (int k = 3; k < 10; ++k)
        download(QStringLiteral("Datei %1.txt").arg(k));
    download("Neu.pdf");
    click(button);
    ASSERT_TRUE(waitUntil([&] { return downloads("list", { "Neu.pdf" }); }, 30));
    // The stack grows to its ten rows after it shows them: the segments are
    // where the grown stack puts them.
    ASSERT_TRUE(waitUntil([&] { return stack().height() == 480 + 67; }, 30)) << "ten rows of the list";

    // The view switch's segments, 36 points each, at the header's right end.
    auto segment = [&](int k) {
        const QRect r = stack();
        return QPoint(r.right() + 1 - 16 - 108 + 36 * k + 18, r.top() + 27);
    };
    // A busy machine may still be placing the stack when the first click comes;
    // choosing the segment again is harmless.
    bool switched = false;
    for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
        click(segment(1));
        switched = waitUntil([&] { return downloads("named", { "Neu.pdf" }); }, 10);
    }
    ASSERT_TRUE(switched) << lines().join('\n').constData();
    ASSERT_TRUE(waitUntil([&] { return stack().height() == 282 + 67; }, 30)) << "three rows of four";
    EXPECT_EQ(stack().width(), 452);
    const QPoint icons = segment(2);
    click(icons);
    ASSERT_TRUE(waitUntil([&] { return downloads("icons", { "Neu.pdf" }); }, 30));
    ASSERT_TRUE(waitUntil([&] { return stack().height() == 172 + 67; }, 30)) << "two rows of five";
    for (const char* view : { "list", "named", "icons" })
        EXPECT_FALSE(QImage(shots + QStringLiteral("/DockDownloadsX11Test_%1.png").arg(view)).isNull()) << view;
}

TEST_F(DockDownloadsX11Test, FoldersAtTheSidesOpenTheirStacksBesideThemselves)
{
    QDir().mkpath(env.path("Downloads"));
    ASSERT_TRUE(show(
        { "DELVANE_DOCK_ANCHORS=dock:downloads@right;tool:chat@left", "DELVANE_DOCK_GROUPS=chat,cmd:files,cmd:track",
            "DELVANE_DOCK_STACK_SHOT=" + shots + "/DockDownloadsX11Test.Side_%1.png" }));
    const QRect tools = named("folder", "tool:chat");
    const QRect downloadsFolder = named("folder", "dock:downloads");
    ASSERT_FALSE(tools.isEmpty()) << "the tool folder at the left";
    ASSERT_FALSE(downloadsFolder.isEmpty()) << "the downloads at the right";

    click(tools.center());
    ASSERT_TRUE(waitUntil([&] { return !stack().isEmpty(); }, 30));
    QRect open = stack();
    EXPECT_EQ(open.size(), QSize(306, 132));
    EXPECT_EQ(open.left(), tools.right() + 1 + 15) << "15 right of the folder";
    EXPECT_LE(open.top(), tools.center().y());
    EXPECT_GE(open.bottom(), tools.center().y());
    // As the screen shows it, with the arrow between folder and stack.
    const QRect around = open.united(tools).adjusted(-4, -4, 4, 4);
    QImage screen;
    // The arrow's middle, 7 points right of the folder, once drawn.
    const QPoint arrow(tools.right() + 1 + 7 - around.left(), tools.center().y() - around.top());
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = screenImage(around, x11.display().toLocal8Bit().constData());
            // Without a compositing manager the clear parts show black.
            return !screen.isNull() && qGray(screen.pixel(arrow)) > 5
                && qGray(screen.pixel(open.center() - around.topLeft())) > 5;
        },
        30))
        << "the stack and its arrow on the screen";
    EXPECT_TRUE(screen.save(shots + "/DockDownloadsX11Test.SideFolderOnScreen.png"));
    click(tools.center());
    ASSERT_TRUE(waitUntil([&] { return stack().isEmpty(); }, 30));

    download("Foto.png");
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(env.path("Downloads/Foto.png")));
    click(downloadsFolder.center());
    ASSERT_TRUE(waitUntil([&] { return downloads("list", { "Foto.png" }); }, 30));
    ASSERT_TRUE(waitUntil([&] { return stack().height() == 48 + 67; }, 30));
    open = stack();
    EXPECT_EQ(open.right() + 1, downloadsFolder.left() - 15) << "15 left of the folder";
    EXPECT_GE(open.left(), 8);
    EXPECT_FALSE(QImage(shots + "/DockDownloadsX11Test.Side_folder.png").isNull());
    EXPECT_FALSE(QImage(shots + "/DockDownloadsX11Test.Side_list.png").isNull());
}

TEST_F(DockDownloadsX11Test, AQuickActionDraggedFromTheLaunchersListBecomesAToolSlot)
{
    XProbe probe;
    ASSERT_TRUE(show({ "DELVANE_DOCK_ROWS=1", "DELVANE_DOCK_TOOLS=chat" }));
    ASSERT_TRUE(waitUntil([&] { return !last("row").isEmpty(); }, 30));
    const QList<QByteArray> row = last("row");
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[5], "cmd:files") << "the row carries its tool";
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Liste") != XCB_WINDOW_NONE; }, 30));
    ASSERT_TRUE(waitUntil([&] { return !probe.frameOf(probe.windowTitled("Liste")).isEmpty(); }, 30));
    const QRect from = rect(row);
    const QRect dock = strip();
    const QPoint to(dock.left() + 40, dock.center().y());

    hand->move(from.center().x(), from.center().y());
    hand->button(true);
    for (int n = 1; n <= 24; ++n) {
        hand->move(from.center().x() + (to.x() - from.center().x()) * n / 24,
            from.center().y() + (to.y() - from.center().y()) * n / 24);
        QThread::msleep(20);
    }
    hand->move(to.x() + 1, to.y());
    QThread::msleep(100);
    hand->button(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QByteArray> all = lines();
            return std::any_of(all.cbegin(), all.cend(),
                [](const QByteArray& line) { return line.startsWith("slot ") && line.endsWith(" tool:cmd:files"); });
        },
        30))
        << lines().join('\n').constData();
}

} // namespace
