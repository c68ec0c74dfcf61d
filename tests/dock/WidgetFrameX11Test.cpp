// A widget on a real strip (Xvfb with openbox, pressed through XTest): a
// Super-click on the clock application's tile (openbox keeps Alt-clicks for
// moving windows) opens its card beside the tile, its pin keeps it open in
// "dockExpanded", and a second Super-click folds it again.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

struct Widget {
    QRect frame;
    QPoint pin;
    QString key;
};

class WidgetFrameX11Test : public DockOnDisplay {
protected:
    // The widgets of the last report, once the strip reported them.
    std::optional<QList<Widget>> widgets() const
    {
        const QList<QByteArray> all = lines();
        qsizetype end = -1;
        for (qsizetype k = all.size() - 1; k >= 0; --k)
            if (all.at(k).startsWith("widgets ")) {
                end = k;
                break;
            }
        if (end < 0)
            return std::nullopt;
        QList<Widget> list;
        const int count = all.at(end).split(' ').value(1).toInt();
        for (qsizetype k = end - count; k < end; ++k) {
            const QList<QByteArray> f = all.at(k).split(' ');
            if (f.size() < 8 || f[0] != "widget")
                return std::nullopt;
            list.append({ QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()),
                QPoint(f[5].toInt(), f[6].toInt()), QString::fromUtf8(f[7]) });
        }
        return list;
    }
};

TEST_F(WidgetFrameX11Test, SuperClickingTheClockTileOpensItsCardAndTheSecondFoldsIt)
{
    const QString path = QStringLiteral(".local/share/applications/org.gnome.clocks.desktop");
    env.write(path, "[Desktop Entry]\nType=Application\nName=Uhren\nExec=" DELVANE_WINDOW_HELPER " Uhren 300x200\n");
    const QString clock = env.path(path);
    dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { "Segmented", clock }, "dock.log");
    ASSERT_TRUE(waitUntil([&] { return lines().contains("ready"); }, 30));
    const StripReport strip = readStrip(lines());
    const QRect tile = strip.tiles.value(clock);
    const uint32_t panel = strip.panel;
    ASSERT_FALSE(tile.isEmpty()) << "the clock application has its tile";
    const QString settings = strip.settings;
    ASSERT_FALSE(settings.isEmpty());
    XProbe probe;
    // The window manager has placed the strip and is done with it.
    ASSERT_TRUE(waitUntil([&] { return probe.managed(panel) && probe.viewable(panel) && probe.settled(); }, 30));
    XTestClient pointer;
    auto superClick = [&](QPoint at) {
        pointer.key(XK_Super_L, true);
        pointer.click(at.x(), at.y());
        pointer.key(XK_Super_L, false);
    };
    auto saved = [&] {
        QFile file(settings);
        QStringList keys;
        if (file.open(QIODevice::ReadOnly))
            for (const QJsonValue& key :
                QJsonDocument::fromJson(file.readAll()).object().value("dockExpanded").toArray())
                keys.append(key.toString());
        return keys;
    };

    // Open: the card stands beside the tile, the strip grew by its width.
    superClick(tile.center());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = widgets();
            return shown && shown->size() == 1;
        },
        30))
        << QByteArrayList(lines()).join('\n').toStdString();
    const Widget open = widgets()->first();
    EXPECT_EQ(open.key, clock);
    EXPECT_GT(open.frame.width(), 100) << "the glyph square and the clock's width";
    EXPECT_EQ(open.frame.height(), 42) << "the plate is as high as the tile's icon square";
    // The tile's icon now sits in the plate's left end.
    const QPoint icon(open.frame.left() + open.frame.height() / 2, open.frame.center().y());
    EXPECT_TRUE(saved().isEmpty()) << "a Super-click opens it only for the moment";
    const QImage shot = screenImage(open.frame.adjusted(-tile.width(), -8, 8, 8), qPrintable(x11.display()));
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/WidgetFrameX11Test_clock.png"));

    // Its pin keeps it open.
    pointer.move(open.frame.center().x(), open.frame.center().y());
    pointer.click(open.pin.x(), open.pin.y());
    ASSERT_TRUE(waitUntil([&] { return saved() == QStringList { clock }; }, 30));
    const auto pinned = widgets();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->size(), 1);

    // A second Super-click folds it and takes it out of "dockExpanded".
    superClick(icon);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = widgets();
            return shown && shown->isEmpty() && saved().isEmpty();
        },
        30));
}

} // namespace
