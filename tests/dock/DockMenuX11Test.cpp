// A real strip on an X display (Xvfb with openbox, the pointer driven through
// XTest): the right button opens a tile's menu, one of its entries acts, and a
// tool tile dropped onto the middle of another makes a folder of both in the
// saved tools. Pictures of each step go to build/screenshots/.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRect>

#include <gtest/gtest.h>

namespace {

class DockMenuX11Test : public DockOnDisplay {
protected:
    // Starts the dock with the tools and one kept entry, and reads its slots.
    bool show(const QStringList& kept)
    {
        StripReport strip;
        const bool shown
            = showStrip(QStringList { "Segmented" } + kept, "menu.log", { "DELVANE_DOCK_TOOLS=chat,cmd:track" }, strip);
        panel = strip.panel;
        frame = strip.frame;
        slots = strip.slotRects();
        settings = strip.settings;
        return shown;
    }

    // The slots as the helper printed them last.
    QMap<QString, QRect> slotsNow() const
    {
        QMap<QString, QRect> now;
        QMap<QString, QRect> block;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 4 && f[0] == "slot") {
                block.insert(QString::fromUtf8(f.mid(3).join(' ')),
                    QRect(f[1].toInt(), frame.y(), f[2].toInt(), frame.height()));
            } else if (!block.isEmpty()) {
                now = block;
                block.clear();
            }
        }
        return block.isEmpty() ? now : block;
    }

    // The entries of the menu shown last, by title.
    QMap<QString, QRect> menuEntries() const
    {
        QMap<QString, QRect> entries;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "menu")
                entries.clear();
            else if (f.size() >= 6 && f[0] == "entry")
                entries.insert(QString::fromUtf8(f.mid(5).join(' ')),
                    QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
        }
        return entries;
    }
    bool menuShown() const
    {
        const QList<QByteArray> all = lines();
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).startsWith("menu "))
                return true;
            if (all.at(i) == "nomenu")
                return false;
        }
        return false;
    }

    QJsonValue stored(const char* key) const
    {
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(key);
    }

    void save(const QRect& r, const QString& name)
    {
        screenImage(r, qPrintable(x11.display())).save(folder + "/DockMenuX11Test-" + name + ".png");
    }

    QRect frame;
    uint32_t panel = 0;
    QMap<QString, QRect> slots;
    QString settings;
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
};

TEST_F(DockMenuX11Test, TheRightButtonOpensATilesMenuWhoseEntryActsAndAToolDroppedOnAnotherMakesAFolder)
{
    QDir().mkpath(folder);
    const QString eins = entry("delvane-eins", "Eins");
    ASSERT_TRUE(show({ eins }));
    ASSERT_TRUE(slots.contains(eins));
    ASSERT_TRUE(slots.contains("tool:chat"));
    ASSERT_TRUE(slots.contains("tool:cmd:track"));
    ASSERT_TRUE(stored("shelfPins").toArray().contains(eins));

    // The right button on the kept entry's tile opens its menu.
    XTestClient pointer;
    const QPoint tile = slots.value(eins).center();
    // The pointer rests on the tile first, as a hand's would: a press that comes
    // in the same instant as the pointer's entry into the strip is taken by a
    // pointer grab (the strip sees a grab's leave notice) and never reaches it.
    pointer.move(tile.x(), tile.y());
    pointer.click(tile.x(), tile.y(), 3);
    ASSERT_TRUE(waitUntil([&] { return menuShown(); }, 30)) << "no menu: " << lines().join("\n").toStdString();
    const QMap<QString, QRect> entries = menuEntries();
    EXPECT_TRUE(entries.contains(QStringLiteral("Öffnen")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Eigenes Segment erstellen")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Dock-Einstellungen …")));
    ASSERT_TRUE(entries.contains(QStringLiteral("Im Dock behalten")));
    QRect around = frame.adjusted(-20, -400, 20, 10) & QRect(0, 0, 1280, 1024);
    for (const QRect& r : entries)
        around |= r.adjusted(-10, -10, 10, 10);
    // The menu is reported as it opens; it shows once drawn.
    const QRect first = entries.first();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shot = screenImage(first, qPrintable(x11.display()));
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (qGray(shot.pixel(x, y)) > 60)
                        return true;
            return false;
        },
        30));
    save(around & QRect(0, 0, 1280, 1024), "menu");

    // "Im Dock behalten" lets the entry go: it leaves the saved pins.
    const QPoint keep = entries.value(QStringLiteral("Im Dock behalten")).center();
    pointer.move(keep.x(), keep.y());
    pointer.click(keep.x(), keep.y(), 1);
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }, 30)) << "the menu closes";
    EXPECT_TRUE(waitUntil([&] { return !stored("shelfPins").toArray().contains(eins); }, 30))
        << QJsonDocument(stored("shelfPins").toArray()).toJson().toStdString();

    // The chat tool carried onto the middle of the tracker's tile: the two make a folder.
    ASSERT_TRUE(waitUntil([&] { return !slotsNow().contains(eins); }, 30)) << "the tile goes";
    slots = slotsNow();
    const QPoint from = slots.value("tool:chat").center();
    const QPoint onto = slots.value("tool:cmd:track").center();
    pointer.move(from.x(), from.y());
    pointer.button(true);
    for (int n = 1; n <= 8; ++n)
        pointer.move(from.x() + (onto.x() - from.x()) * n / 8, onto.y());
    pointer.move(onto.x() + 1, onto.y());
    save(frame.adjusted(-60, -60, 60, 10) & QRect(0, 0, 1280, 1024), "target");
    pointer.button(false);
    EXPECT_TRUE(waitUntil(
        [&] {
            return stored("dockGroups").toArray().contains(QJsonArray { "cmd:track", "chat" });
        },
        30))
        << QJsonDocument(stored("dockGroups").toArray()).toJson().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !slotsNow().contains("tool:chat"); }, 30)) << "one folder tile";
    save(frame.adjusted(-60, -60, 60, 10) & QRect(0, 0, 1280, 1024), "folder");
}

} // namespace
