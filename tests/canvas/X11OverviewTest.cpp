// The card overview on a real X server with a window manager (Xvfb, openbox): the
// cards of our helper client's windows show the windows' own pictures, and
// choosing the card of the window behind raises it above the other.
#include "RealDisplay.h"

#include "canvas/CanvasController.h"
#include "windows/PreviewAccess.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class X11OverviewTest : public CanvasOnARealDisplay {
protected:
    void SetUp() override
    {
        CanvasOnARealDisplay::SetUp();
        overview = std::make_unique<CanvasController>();
    }

    void TearDown() override
    {
        overview.reset();
        CanvasOnARealDisplay::TearDown();
        PreviewAccess::shared().refresh();
    }

    static bool near(QRgb actual, QRgb expected)
    {
        return std::abs(qRed(actual) - qRed(expected)) <= 3 && std::abs(qGreen(actual) - qGreen(expected)) <= 3
            && std::abs(qBlue(actual) - qBlue(expected)) <= 3;
    }

    std::unique_ptr<CanvasController> overview;
};

TEST_F(X11OverviewTest, TheCardsShowTheWindowsAndChoosingOneRaisesIt)
{
    const qint32 pid = helpers.start({ "Eins", "400x300+60+60", "Zwei", "420x320+300+200" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(pid).size() == 2 && probe->settled(); }, 15));
    QMap<QString, xcb_window_t> windowOf;
    QMap<QString, QRectF> frameOf;
    for (const auto& [owner, info] : WindowInfo::list(pid)) {
        windowOf.insert(info.title, xcb_window_t(*info.id));
        frameOf.insert(info.title, info.rect);
    }
    ASSERT_TRUE(probe->above(windowOf["Zwei"], windowOf["Eins"])) << "the later window is in front";

    overview->open(false);
    ASSERT_TRUE(overview->board);
    CanvasBoard& board = *overview->board;
    QMap<QString, int> cardOf;
    for (auto it = board.cards.cbegin(); it != board.cards.cend(); ++it)
        cardOf.insert(it->title, it.key());
    ASSERT_TRUE(cardOf.contains("Eins") && cardOf.contains("Zwei")) << board.cards.size();
    ASSERT_TRUE(waitUntil([&] { return board.images.size() == 2; }, 30)) << "both windows captured";

    // The helper fills its first window red, its second blue.
    const QMap<QString, QRgb> colour { { "Eins", qRgb(0xc0, 0x30, 0x20) }, { "Zwei", qRgb(0x20, 0x60, 0xc0) } };
    const QImage drawn = board.grab().toImage();
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    drawn.save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/X11OverviewTest_Thumbnails.png"));
    for (const QString& title : { QStringLiteral("Eins"), QStringLiteral("Zwei") }) {
        const QImage picture = board.images.value(cardOf[title]);
        EXPECT_EQ(picture.size(), CanvasController::thumbnailSize(frameOf[title].size())) << title.toStdString();
        EXPECT_TRUE(near(picture.pixel(picture.width() / 2, picture.height() / 2), colour[title]))
            << title.toStdString() << ": " << std::hex << picture.pixel(picture.width() / 2, picture.height() / 2);
        // On the board, the middle of the card's picture area shows the window.
        const QRectF card = board.toWidget(board.project(board.plane.boxes.value(cardOf[title])));
        const QPoint inside(int(card.center().x()), int(card.center().y() + card.height() * 0.1));
        EXPECT_TRUE(near(drawn.pixel(inside), colour[title]))
            << title.toStdString() << " drawn " << std::hex << drawn.pixel(inside);
    }

    // A double click on the card of the window behind.
    const QRectF behind = board.toWidget(board.project(board.plane.boxes.value(cardOf["Eins"])));
    QTest::mouseDClick(&board, Qt::LeftButton, {}, behind.center().toPoint());
    EXPECT_FALSE(overview->board) << "choosing closes the overview";
    EXPECT_TRUE(waitUntil([&] { return probe->above(windowOf["Eins"], windowOf["Zwei"]); }, 10))
        << "the chosen window is in front now";
    EXPECT_TRUE(waitUntil([&] { return probe->active() == windowOf["Eins"]; }, 10));
}

} // namespace
