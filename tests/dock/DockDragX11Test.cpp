// Dragging a tile along a real strip on an X display (Xvfb with openbox, the
// pointer driven through XTest): the gap while the tile is carried, the hold
// window beside the dock, and the order the drop leaves on the dock and in the
// saved settings. Pictures of each step go to build/screenshots/.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <algorithm>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Slot {
    int x = 0;
    int width = 0;
    QString key;
};

class DockDragX11Test : public DockOnDisplay {
protected:
    // A kept desktop entry whose icon is a square of one colour, so that the
    // tiles are told apart on the screen.
    QString entry(const QString& id, const QString& name, QColor colour)
    {
        QImage square(64, 64, QImage::Format_ARGB32);
        square.fill(colour);
        const QString icon = env.path(id + ".png");
        square.save(icon);
        return DockOnDisplay::entry(id, name, DELVANE_WINDOW_HELPER " Fenster 300x200", icon.toUtf8());
    }

    // The slots of the applications (after the chat tool, before the buttons).
    QList<Slot> apps() const
    {
        QList<Slot> list;
        for (const Slot& slot : slots)
            if (!slot.key.startsWith("tool:") && !slot.key.startsWith("dock:"))
                list.append(slot);
        return list;
    }

    // The strongest colour channel at the centre of each application slot:
    // 'r', 'g' or 'b'.
    QString colours()
    {
        const QImage shot = capture(frame);
        QString seen;
        for (const Slot& slot : apps()) {
            const QColor c = shot.pixelColor(slot.x + slot.width / 2 - frame.x(), frame.height() / 2);
            const int top = std::max({ c.red(), c.green(), c.blue() });
            seen += top - std::min({ c.red(), c.green(), c.blue() }) < 40 ? '-'
                : top == c.red()                                          ? 'r'
                : top == c.green()                                        ? 'g'
                                                                          : 'b';
        }
        return seen;
    }

    // Starts the dock in a look with three kept entries and reads its slots.
    bool show(const QString& look)
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { look, eins, zwei, drei },
            "drag-" + look + ".log");
        return waitUntil(
            [&] {
                const std::optional<StripReport> strip = readyStrip();
                if (!strip)
                    return false;
                slots.clear();
                for (const StripReport::Slot& slot : strip->slots)
                    slots.append({ slot.rect.x(), slot.rect.width(), slot.key });
                frame = strip->frame;
                settings = strip->settings;
                return !frame.isEmpty();
            },
            30);
    }

    QStringList savedOrder()
    {
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value("shelfOrder").toArray())
            keys.append(value.toString());
        return keys;
    }

    QImage capture(const QRect& r) { return screenImage(r, qPrintable(x11.display())); }

    // Waits until the screen in `r` differs from `before`, and keeps the picture.
    bool changes(const QRect& r, const QImage& before, const QString& name)
    {
        QImage now;
        const bool changed = waitUntil(
            [&] {
                now = capture(r);
                return !now.isNull() && now != before;
            },
            30);
        if (!now.isNull())
            now.save(folder + "/" + name + ".png");
        return changed;
    }

    QRect frame;
    QList<Slot> slots;
    QString settings;
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QString eins, zwei, drei;
};

TEST_F(DockDragX11Test, DraggingATilePastAnotherReordersTheDockAndTheSavedOrder)
{
    QDir().mkpath(folder);
    eins = entry("delvane-eins", "Eins", QColor(220, 40, 40));
    zwei = entry("delvane-zwei", "Zwei", QColor(40, 200, 40));
    drei = entry("delvane-drei", "Drei", QColor(40, 60, 230));
    for (const QString& look : { QStringLiteral("Segmented"), QStringLiteral("Classic Dock") }) {
        SCOPED_TRACE(look.toStdString());
        const QString name = "DockDragX11Test-" + QString(look).remove(' ');
        ASSERT_TRUE(show(look));
        ASSERT_EQ(slots.value(0).key, "tool:chat") << "the chat tool comes first";
        const QList<Slot> kept = apps();
        ASSERT_EQ(kept.size(), 3);
        ASSERT_EQ(kept.at(0).key, eins);
        ASSERT_EQ(kept.at(2).key, drei);
        const int y = frame.center().y();
        // The room around the dock, where the ghost and the hold window show.
        const QRect around = frame.adjusted(-150, -60, 150, 10) & QRect(0, 0, 1280, 1024);
        ASSERT_TRUE(waitUntil([&] { return colours() == "rgb"; }, 30)) << colours().toStdString();
        const QImage still = capture(around);
        ASSERT_FALSE(still.isNull());
        still.save(folder + "/" + name + "-before.png");

        XTestClient pointer;
        const QPoint from(kept.at(0).x + kept.at(0).width / 2, y);
        const QPoint past(kept.at(2).x + kept.at(2).width * 3 / 4, y);
        pointer.move(from.x(), from.y());
        pointer.button(true);
        for (int n = 1; n <= 10; ++n)
            pointer.move(from.x() + (past.x() - from.x()) * n / 10, y);
        EXPECT_TRUE(changes(around, still, name + "-gap")) << "the ghost and the gap show";

        if (look == QStringLiteral("Segmented")) {
            // Beside the dock's left end the hold window shows the item.
            const QImage carried = capture(around);
            pointer.move(frame.left() - 60, y);
            EXPECT_TRUE(changes(around, carried, name + "-hold"));
            for (int n = 1; n <= 6; ++n)
                pointer.move(frame.left() - 60 + (past.x() - frame.left() + 60) * n / 6, y);
        }
        pointer.button(false);

        EXPECT_TRUE(waitUntil(
            [&] {
                const QStringList order = savedOrder();
                return order.mid(0, 4) == QStringList { "tool:chat", zwei, drei, eins };
            },
            30))
            << savedOrder().join(' ').toStdString();
        EXPECT_TRUE(waitUntil([&] { return colours() == "gbr"; }, 30))
            << "the strip shows the new order: " << colours().toStdString();
        capture(around).save(folder + "/" + name + "-after.png");

        dock.stop();
        // The next look starts from the first order again.
        QFile::remove(settings);
    }
}

} // namespace
