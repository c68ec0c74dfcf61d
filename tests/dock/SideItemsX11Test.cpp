// A real strip on an X display (Xvfb with openbox, the pointer driven through
// XTest) and the screen sides: a tile's menu of the right button puts the slot at
// a screen edge, where its panel stands as a window of its own, and files another
// program drags onto the Trash parked at an edge land in the desktop's Trash.
// Pictures of each step go to build/screenshots/.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Side {
    QRect frame;
    uint32_t window = 0;
};

class SideItemsX11Test : public DockOnDisplay {
protected:
    void SetUp() override
    {
        DockOnDisplay::SetUp();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        dock.stop();
        source.stop();
        x11.stop();
    }

    // Starts the dock in the segmented look with the kept entries and waits for its strip.
    bool show(const QStringList& kept, const QStringList& extra = {})
    {
        StripReport strip;
        const bool shown = showStrip(QStringList { "Segmented" } + kept, QStringLiteral("dock.log"), extra, strip);
        panel = strip.panel;
        frame = strip.frame;
        slots = strip.slotRects();
        return shown;
    }

    // The side panels as the helper reported them last, by slot key.
    QMap<QString, Side> sides() const
    {
        QMap<QString, Side> last;
        QMap<QString, Side> block;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 7 && f[0] == "side") {
                block.insert(QString::fromUtf8(f.mid(6).join(' ')),
                    { QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()), f[5].toUInt() });
            } else if (f.size() == 2 && f[0] == "sides") {
                last = block;
                block.clear();
            }
        }
        return last;
    }

    // The entries of the menu shown last, by title; empty while none shows.
    QMap<QString, QRect> menuEntries() const
    {
        QMap<QString, QRect> entries;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "menu" || f.value(0) == "nomenu")
                entries.clear();
            else if (f.size() >= 6 && f[0] == "entry")
                entries.insert(QString::fromUtf8(f.mid(5).join(' ')),
                    QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
        }
        return entries;
    }

    // The rectangle of the menu shown last; empty while none shows.
    QRect menuFrame() const
    {
        QRect r;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 5 && f[0] == "menu")
                r = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
            else if (f.value(0) == "nomenu")
                r = QRect();
        }
        return r;
    }
    // Whether most of a rectangle shows something drawn (the display is black).
    bool drawn(const QRect& r) const
    {
        const QImage shot = screenImage(r, qPrintable(x11.display()));
        qsizetype lit = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                lit += qGray(shot.pixel(x, y)) > 60;
        return lit * 2 > qsizetype(shot.width()) * shot.height();
    }

    void save(const QRect& r, const QString& name)
    {
        screenImage(r & QRect(0, 0, 1280, 1024), qPrintable(x11.display()))
            .save(folder + "/SideItemsX11Test-" + name + ".png");
    }

    DockProgram source;
    QRect frame;
    uint32_t panel = 0;
    QMap<QString, QRect> slots;
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
};

TEST_F(SideItemsX11Test, APositionItemOfATilesMenuPutsTheSlotAtThatScreenEdge)
{
    const QString eins = entry("delvane-eins", "Eins");
    ASSERT_TRUE(show({ eins }));
    ASSERT_TRUE(slots.contains(eins));
    XProbe probe;

    // A right click on the fresh strip's tile opens its menu at once.
    XTestClient pointer;
    const QPoint tile = slots.value(eins).center();
    pointer.move(tile.x(), tile.y());
    pointer.click(tile.x(), tile.y(), 3);
    ASSERT_TRUE(waitUntil([&] { return menuEntries().contains(QStringLiteral("Am rechten Rand einrasten")); }, 30))
        << lines().join("\n").toStdString();
    const QMap<QString, QRect> entries = menuEntries();
    const QRect shown = menuFrame();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return drawn(shown); }, 30)) << "the menu shows on the screen";
    EXPECT_TRUE(entries.contains(QStringLiteral("Am linken Rand einrasten")));
    EXPECT_FALSE(entries.contains(QStringLiteral("Zurück ins Dock"))) << "the slot stands in the dock";
    EXPECT_TRUE(entries.contains(QStringLiteral("Widget ausklappen")));
    QRect around = frame.adjusted(-20, -10, 20, 10);
    for (const QRect& r : entries)
        around |= r.adjusted(-10, -10, 10, 10);
    save(around, "menu");

    const QPoint right = entries.value(QStringLiteral("Am rechten Rand einrasten")).center();
    pointer.move(right.x(), right.y());
    pointer.click(right.x(), right.y(), 1);

    // Half height, 7 points inside the right edge: the real panel stands there.
    ASSERT_TRUE(waitUntil([&] { return sides().contains(eins); }, 30)) << lines().join("\n").toStdString();
    const Side side = sides().value(eins);
    EXPECT_EQ(side.frame.right() + 1, 1280 - 7);
    EXPECT_NEAR(side.frame.center().y(), 512, 2) << "the middle of the screen (the dock reserves no room)";
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(side.window); }, 30));
    EXPECT_TRUE(waitUntil([&] { return probe.clientRect(side.window) == side.frame; }, 30))
        << "where the window manager put it";
    save(QRect(1280 - 200, 0, 200, 1024), "right-edge");

    // Its menu now offers the way back into the dock.
    const QPoint cell = side.frame.center();
    pointer.move(cell.x(), cell.y());
    pointer.click(cell.x(), cell.y(), 3);
    ASSERT_TRUE(waitUntil([&] { return menuEntries().contains(QStringLiteral("Zurück ins Dock")); }, 30))
        << lines().join("\n").toStdString();
    const QPoint back = menuEntries().value(QStringLiteral("Zurück ins Dock")).center();
    pointer.move(back.x(), back.y());
    pointer.click(back.x(), back.y(), 1);
    EXPECT_TRUE(waitUntil([&] { return !sides().contains(eins); }, 30));
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(side.window); }, 30));
}

TEST_F(SideItemsX11Test, FilesDraggedOntoTheTrashAtTheEdgeLandInTheDesktopsTrash)
{
    ASSERT_TRUE(show({}, { "DELVANE_DOCK_SIDE=dock:trash=right" }));
    ASSERT_TRUE(waitUntil([&] { return sides().contains("dock:trash"); }, 30)) << lines().join("\n").toStdString();
    const Side trash = sides().value("dock:trash");
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(trash.window); }, 30));

    env.write("Dokumente/brief.txt", "Hallo");
    const QString file = env.path("Dokumente/brief.txt");
    source.start(env, x11.display(), QStringLiteral(DELVANE_DRAG_SOURCE), { file }, QStringLiteral("source.log"));
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Quelle") != XCB_WINDOW_NONE; }, 30));
    ASSERT_TRUE(waitUntil([&] { return !probe.frameOf(probe.windowTitled("Quelle")).isEmpty(); }, 30));
    const QPoint from = probe.frameOf(probe.windowTitled("Quelle")).center();
    const QPoint to = trash.frame.center();

    XTestClient pointer;
    pointer.move(from.x(), from.y());
    pointer.button(true);
    // The drag runs in steps, as a hand moves.
    for (int n = 1; n <= 24; ++n) {
        pointer.move(from.x() + (to.x() - from.x()) * n / 24, from.y() + (to.y() - from.y()) * n / 24);
        QThread::msleep(20);
    }
    pointer.move(to.x() + 1, to.y());
    QThread::msleep(100);
    save(QRect(1280 - 200, trash.frame.y() - 80, 200, trash.frame.height() + 160), "trash-drop");
    pointer.button(false);
    auto sourceSaid = [&] { return source.lines().join('\n'); };
    ASSERT_TRUE(waitUntil([&] { return sourceSaid().contains("dropped"); }, 30)) << sourceSaid().constData();
    EXPECT_TRUE(sourceSaid().contains("dropped move")) << sourceSaid().constData();
    // The freedesktop Trash of the data folder: the file and its record.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(env.path(".local/share/Trash/files/brief.txt")); }, 30));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(env.path(".local/share/Trash/info/brief.txt.trashinfo")));
}

} // namespace
