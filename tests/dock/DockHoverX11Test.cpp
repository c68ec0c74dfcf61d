// The pointer over a real strip on a real X display (Xvfb with openbox, no
// compositor): XTest moves it over a tile of the window tests' X11 client, whose
// lens grows above the strip, and clicks the tile, which brings the client's
// window to the front. The strip runs in the dock helper program on the real
// platform; the test reads what the X server shows and saves a picture of it.
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/PointerTaps.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

class DockHoverX11Test : public DockOnDisplay {
protected:
    void TearDown() override
    {
        dock.stop();
        for (auto* process : { client.get(), front.get() })
            if (process) {
                process->kill();
                process->wait();
            }
        platform().setBackend(Backend::Sim);
        x11.stop();
    }

    Subprocess* startClient(std::unique_ptr<Subprocess>& slot, const QStringList& arguments,
        const QString& program = QStringLiteral(DELVANE_WINDOW_HELPER))
    {
        SubprocessOptions options;
        options.program = program;
        options.arguments = arguments;
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        slot = std::make_unique<Subprocess>(options);
        slot->start();
        return slot.get();
    }

    // The dock helper with a magnification, until it reports its strip and tiles.
    bool show(double magnify)
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { QStringLiteral("Classic Dock"), entry },
            "dock.log", { "DELVANE_DOCK_MAGNIFY=" + QString::number(magnify) });
        return waitUntil([&] { return lines().contains("ready"); }, 30);
    }

    QList<QByteArray> last(const QByteArray& kind) const { return dock.last(kind); }
    QRect tileOf(const QString& key)
    {
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 7 && f[0] == "tile" && QString::fromLocal8Bit(line.mid(line.indexOf('/'))) == key) {
                windows = f[5].toInt();
                return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
            }
        }
        return {};
    }

    QImage capture(const QRect& r) { return screenImage(r); }

    std::unique_ptr<Subprocess> client, front;
    QString entry;
    int windows = -1; // of the tile tileOf() found
};

TEST_F(DockHoverX11Test, TheLensGrowsOverAHoveredTileAndAClickBringsItsWindowForward)
{
    XProbe probe;
    // The client runs with one window; its desktop entry is its slot.
    const QString path = ".local/share/applications/delvane-eins.desktop";
    env.write(path,
        "[Desktop Entry]\nType=Application\nName=Eins\nStartupWMClass=hoverhelper\nExec=" DELVANE_WINDOW_HELPER
        " --instance hoverhelper Eins 320x200\n");
    entry = env.path(path);
    startClient(client, { "--instance", "hoverhelper", "Eins", "320x200" });
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Eins") != XCB_WINDOW_NONE; }, 30));
    const xcb_window_t eins = probe.windowTitled("Eins");
    // Another program's window is in front (a program file of its own, which no
    // desktop entry names).
    const QString other = env.path("vorne");
    ASSERT_TRUE(QFile::copy(QStringLiteral(DELVANE_WINDOW_HELPER), other));
    startClient(front, { "--instance", "vornehelper", "Vorne", "400x300" }, other);
    ASSERT_TRUE(waitUntil([&] { return probe.windowTitled("Vorne") != XCB_WINDOW_NONE; }, 30));
    const xcb_window_t vorne = probe.windowTitled("Vorne");
    ASSERT_TRUE(waitUntil([&] { return probe.active() == vorne; }, 30));

    ASSERT_TRUE(show(250));
    const QRect tile = tileOf(entry);
    ASSERT_FALSE(tile.isNull()) << "the running client has a tile";
    ASSERT_EQ(windows, 1);

    // The pointer comes to rest on the tile: the lens, 1.8 times the icon, grows
    // upward from the tile's bottom edge, centred on it.
    XTestClient pointer;
    pointer.move(tile.center().x(), 200);
    pointer.move(tile.center().x(), tile.center().y());
    ASSERT_TRUE(waitUntil([&] { return !last("lens").isEmpty(); }, 30));
    const QList<QByteArray> lens = last("lens");
    ASSERT_EQ(lens.size(), 6);
    const xcb_window_t window = lens[1].toUInt();
    const QRect frame(lens[2].toInt(), lens[3].toInt(), lens[4].toInt(), lens[5].toInt());
    EXPECT_EQ(frame.width(), frame.height());
    EXPECT_GT(frame.width(), tile.width());
    EXPECT_LE(std::abs(frame.center().x() - tile.center().x()), 1);
    EXPECT_LE(frame.bottom(), tile.bottom());
    EXPECT_TRUE(waitUntil([&] { return probe.viewable(window); }, 30));
    EXPECT_EQ(probe.clientRect(window), frame);
    EXPECT_EQ(probe.active(), vorne) << "the lens takes no focus";

    // What the X server shows around the tile once the lens has grown.
    const QRect around = frame.united(tile).adjusted(-60, -10, 60, 10) & QRect(0, 0, 1280, 1024);
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = capture(around);
            if (shot.isNull())
                return false;
            // Something lit inside the lens, near its top, where the tile alone
            // would show nothing.
            const QPoint top = frame.topLeft() - around.topLeft() + QPoint(frame.width() / 2, frame.height() / 8);
            return qGray(shot.pixel(top)) > 40;
        },
        30));
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/DockHoverX11Test.lens.png"));

    // A click on the tile: the lens goes, and the client's one window comes to
    // the front.
    pointer.click(tile.center().x(), tile.center().y());
    EXPECT_TRUE(waitUntil([&] { return last("nolens").size() == 1 || !probe.viewable(window); }, 30));
    EXPECT_TRUE(waitUntil([&] { return probe.active() == eins; }, 30));

    // Away from the dock the lens stays gone.
    pointer.move(tile.center().x(), 200);
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(window); }, 30));
}

// Resting on the tile of an application with two windows opens the window
// gallery above it, with a real picture of each window; choosing a card brings
// that window to the front and ends the gallery.
TEST_F(DockHoverX11Test, RestingOnATileShowsItsWindowsAndACardBringsOneForward)
{
    XProbe probe;
    const QString path = ".local/share/applications/delvane-zwei.desktop";
    env.write(path,
        "[Desktop Entry]\nType=Application\nName=Zwei\nStartupWMClass=galleryhelper\nExec=" DELVANE_WINDOW_HELPER
        " --instance galleryhelper Rot 320x200 Blau 320x200\n");
    entry = env.path(path);
    startClient(client, { "--instance", "galleryhelper", "Rot", "320x200+40+40", "Blau", "320x200+420+40" });
    ASSERT_TRUE(waitUntil(
        [&] { return probe.windowTitled("Rot") != XCB_WINDOW_NONE && probe.windowTitled("Blau") != XCB_WINDOW_NONE; },
        30));
    const xcb_window_t red = probe.windowTitled("Rot");
    const xcb_window_t blue = probe.windowTitled("Blau");
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(red) && probe.viewable(blue); }, 30));

    ASSERT_TRUE(show(100));
    const QRect tile = tileOf(entry);
    ASSERT_FALSE(tile.isNull()) << "the running client has a tile";
    ASSERT_TRUE(waitUntil([&] { return tileOf(entry).isValid() && windows == 2; }, 30));

    XTestClient pointer;
    // The pointer comes to the tile and rests there; a pointer that came before
    // the strip followed it comes again, as a user's would.
    const auto restOnTile = [&] {
        QElapsedTimer since;
        return waitUntil(
            [&] {
                const QList<QByteArray> all = lines();
                for (auto it = all.crbegin(); it != all.crend(); ++it) {
                    if (*it == "nogallery")
                        break;
                    if (it->startsWith("gallery "))
                        return true;
                }
                if (!since.isValid() || since.elapsed() > 3000) {
                    pointer.move(tile.center().x(), 200);
                    pointer.move(tile.center().x(), tile.center().y());
                    since.start();
                }
                return false;
            },
            30);
    };
    ASSERT_TRUE(restOnTile()) << "no gallery over the tile";
    const QList<QByteArray> g = last("gallery");
    const QRect frame(g[1].toInt(), g[2].toInt(), g[3].toInt(), g[4].toInt());
    EXPECT_LT(frame.bottom(), tile.top()) << "the gallery stands above the tile";

    // Each window's own colour, as the X server shows the window itself.
    const auto colourOf = [&](xcb_window_t window) {
        const QRect r = probe.clientRect(window);
        const QImage pixel = capture(QRect(r.center(), QSize(1, 1)));
        return pixel.isNull() ? QColor() : QColor(pixel.pixel(0, 0));
    };
    const QColor redColour = colourOf(red), blueColour = colourOf(blue);
    ASSERT_NE(redColour, blueColour);
    // Both pictures show in the gallery once their captures are in.
    const auto shows = [](const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (QColor(image.pixel(x, y)) == colour)
                    ++found;
        return found > 200;
    };
    QImage shot;
    const bool pictured = waitUntil(
        [&] {
            shot = capture(frame & QRect(0, 0, 1280, 1024));
            return !shot.isNull() && shows(shot, redColour) && shows(shot, blueColour);
        },
        30);
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/DockHoverX11Test.gallery.png"));
    EXPECT_TRUE(pictured) << "the gallery shows a picture of each window; " << lines().join("|").toStdString();

    // Under the gallery an arrow points down at the tile; beside it the screen
    // shows what lay there before.
    const QRect gap(frame.left(), frame.bottom() + 1, frame.width(), tile.top() - frame.bottom() - 1);
    const int arrowX = std::clamp(tile.center().x(), frame.left() + 34, frame.right() - 34) - gap.left();
    const QPoint tip(arrowX, 4), beside(arrowX + 40 <= gap.width() - 1 ? arrowX + 40 : arrowX - 40, 4);
    const auto arrowShows = [&](QImage& screen) {
        screen = capture(gap);
        return !screen.isNull() && screen.pixel(tip) != screen.pixel(beside) && qGray(screen.pixel(tip)) > 5;
    };
    QImage under;
    EXPECT_TRUE(waitUntil([&] { return arrowShows(under); }, 30)) << "an arrow under the gallery at the tile";
    EXPECT_TRUE(capture(frame.united(tile)).save(folder + "/DockHoverX11Test.galleryArrow.png"));
    // In the colour of the gallery's plate just above it.
    const QImage plate = capture(QRect(frame.left() + arrowX, frame.bottom() - 3, 1, 1));
    ASSERT_FALSE(plate.isNull());
    EXPECT_EQ(QColor(under.pixel(tip)).name().toStdString(), QColor(plate.pixel(0, 0)).name().toStdString());

    // The first card's picture tells which window it stands for.
    const QImage firstCard = capture(QRect(frame.topLeft() + QPoint(12, 12), QSize(100, 140)));
    const bool firstIsRed = shows(firstCard, redColour);
    const xcb_window_t chosen = firstIsRed ? red : blue;
    const xcb_window_t other = firstIsRed ? blue : red;
    // The other window first, so that choosing changes something.
    const QPoint otherCentre = probe.clientRect(other).center();
    pointer.click(otherCentre.x(), otherCentre.y());
    ASSERT_TRUE(waitUntil([&] { return probe.active() == other; }, 30));
    // Back to the tile: the gallery opens again (or stayed), and its first card is chosen.
    ASSERT_TRUE(restOnTile());
    pointer.move(frame.x() + 60, frame.y() + 80);
    pointer.click(frame.x() + 60, frame.y() + 80);
    EXPECT_TRUE(waitUntil([&] { return probe.active() == chosen; }, 30)) << "the card's window comes to the front";
    EXPECT_TRUE(waitUntil([&] { return last("nogallery").size() == 1; }, 30)) << "choosing ends the gallery";
    EXPECT_TRUE(waitUntil([&] { return !arrowShows(under); }, 30)) << "the arrow goes with the gallery";
}

// The real pointer monitor reports the right button's presses as well.
TEST_F(DockHoverX11Test, ThePointerMonitorSeesTheRightButtonPressed)
{
    platform().setBackend(Backend::Real);
    std::mutex mutex;
    QList<PointerEvent> seen;
    std::unique_ptr<PointerTap> monitor = pointerTaps().monitor([&](const PointerEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.append(event);
    });
    ASSERT_TRUE(monitor);
    XTestClient pointer;
    const auto pressed = [&](int button) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(seen.cbegin(), seen.cend(), [button](const PointerEvent& event) {
            return (button == 1 && event.type == PointerEvent::Type::leftDown)
                || (event.type == PointerEvent::Type::otherDown && event.button == button);
        });
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            pointer.click(300, 300, 3);
            return pressed(3);
        },
        30));
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const PointerEvent& event : std::as_const(seen))
            if (event.type == PointerEvent::Type::otherDown) {
                EXPECT_EQ(event.location, QPointF(300, 300));
            }
    }
    pointer.click(310, 300, 1);
    EXPECT_TRUE(waitUntil([&] { return pressed(1); }, 30));
    monitor.reset();
}

} // namespace
