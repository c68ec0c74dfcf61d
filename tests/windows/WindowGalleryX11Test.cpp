// The window gallery on a real X display (Xvfb with openbox, no compositor), shown
// by a helper program for the windows of the window tests' X11 client: what the
// screen shows of its thumbnails, and what a click on a card or a close button
// does to the client's windows, read back from the X server.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockProgram.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The helper client's colours of its first and second window.
constexpr QRgb firstColour = 0xc03020;
constexpr QRgb secondColour = 0x2060c0;

class WindowGalleryX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        probeHolder = std::make_unique<XProbe>();
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        options.arguments = { "Fenster Eins", "480x300+40+40", "Fenster Zwei", "480x300+600+40" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        client = std::make_unique<Subprocess>(options);
        client->start();
        ASSERT_TRUE(waitUntil(
            [this] {
                return probe().windowTitled("Fenster Eins") != XCB_WINDOW_NONE
                    && probe().windowTitled("Fenster Zwei") != XCB_WINDOW_NONE;
            },
            30));
        eins = probe().windowTitled("Fenster Eins");
        zwei = probe().windowTitled("Fenster Zwei");
        ASSERT_TRUE(waitUntil([this] { return probe().active() == zwei; }, 30));
    }
    void TearDown() override
    {
        gallery.stop();
        if (client) {
            client->kill();
            client->wait();
        }
        probeHolder.reset();
        x11.stop();
    }

    QList<QByteArray> lines() const { return gallery.lines(); }

    // Opens the gallery for the client and waits until its thumbnails are in.
    bool open(const QString& name)
    {
        gallery.start(env, x11.display(), QStringLiteral(DELVANE_GALLERY_HELPER), { QString::number(client->pid()) },
            "gallery-" + name + ".log", { "DELVANE_GALLERY_SHOT=" + shots() + "." + name + ".drawn.png" });
        cards.clear();
        cardIndex.clear();
        thumbs.clear();
        closes.clear();
        if (!waitUntil([this] { return lines().contains("ready"); }, 30))
            return false;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 6 && f[0] == "panel")
                panel = QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
            else if (f.size() == 7 && f[0] == "card") {
                cards.insert(f[2].toUInt(), QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()));
                cardIndex.insert(f[2].toUInt(), f[1].toInt());
            } else if (f.size() == 6 && (f[0] == "thumb" || f[0] == "close"))
                (f[0] == "thumb" ? thumbs : closes)
                    .insert(f[1].toInt(), QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()));
        }
        // The panel is on the screen once the server shows its pixels.
        return waitUntil([this] { return !screen(panel).isNull(); }, 10);
    }

    static QString shots()
    {
        const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        return folder + "/WindowGalleryX11Test";
    }

    // What the screen shows in a rectangle.
    static QImage screen(const QRect& r) { return screenImage(r); }

    // How many pixels of an image have a colour.
    static int share(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == colour;
        return n;
    }

    TestEnv env;
    X11Session x11;
    std::unique_ptr<XProbe> probeHolder;
    XProbe& probe() { return *probeHolder; }
    std::unique_ptr<Subprocess> client;
    DockProgram gallery;
    xcb_window_t eins = XCB_WINDOW_NONE;
    xcb_window_t zwei = XCB_WINDOW_NONE;
    QRect panel;
    QMap<quint32, QRect> cards; // by window number
    QMap<quint32, int> cardIndex; // by window number
    QMap<int, QRect> thumbs; // by card
    QMap<int, QRect> closes;
};

TEST_F(WindowGalleryX11Test, ShowsThumbnailsOfTheRealWindowsAndRaisesTheOneClicked)
{
    ASSERT_TRUE(open("Raise"));
    ASSERT_EQ(cards.size(), 2);
    ASSERT_TRUE(cards.contains(eins) && cards.contains(zwei));
    ASSERT_EQ(thumbs.size(), 2);

    // Each card shows its own window: mostly the window's colour, none of the other's.
    const int einsCard = cardIndex.value(eins);
    const struct {
        int card;
        QRgb own;
        QRgb other;
    } pictures[] = { { einsCard, firstColour, secondColour }, { 1 - einsCard, secondColour, firstColour } };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.card);
        // The server shows the panel once the window manager has mapped it.
        const QRect where = thumbs[p.card];
        EXPECT_TRUE(waitUntil(
            [&] { return (screen(where).pixel(where.width() / 2, where.height() / 2) & 0xffffff) == p.own; }, 10));
        const QImage thumb = screen(where);
        ASSERT_FALSE(thumb.isNull());

        EXPECT_EQ(thumb.pixel(thumb.width() / 2, thumb.height() / 2) & 0xffffff, p.own);
        EXPECT_GT(share(thumb, p.own), thumb.width() * thumb.height() / 3);
        EXPECT_EQ(share(thumb, p.other), 0);
    }
    screen(panel).save(shots() + ".Raise.screen.png");

    // The back window comes to the front on a click on its card.
    ASSERT_TRUE(probe().above(zwei, eins));
    XTestClient pointer;
    pointer.click(cards[eins].center().x(), cards[eins].top() + 10);
    EXPECT_TRUE(waitUntil([this] { return probe().above(eins, zwei) && probe().active() == eins; }, 10));
    EXPECT_TRUE(waitUntil([this] { return lines().contains("closed"); }, 10));
    EXPECT_TRUE(waitUntil([this] { return screen(panel).isNull() || share(screen(panel), firstColour) < 100; }, 10));
}

TEST_F(WindowGalleryX11Test, TheCloseButtonClosesItsWindow)
{
    ASSERT_TRUE(open("Close"));
    const int einsCard = cardIndex.value(eins);
    ASSERT_TRUE(closes.contains(einsCard));
    XTestClient pointer;
    pointer.click(closes[einsCard].center().x(), closes[einsCard].center().y());
    EXPECT_TRUE(waitUntil([this] { return !probe().exists(eins); }, 10));
    EXPECT_TRUE(probe().exists(zwei));
    EXPECT_TRUE(waitUntil([this] { return lines().contains("closed"); }, 10));
}
} // namespace
