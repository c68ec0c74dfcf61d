// The card overview on the sim backends: which windows become cards and in which
// order, the grid, the remembered layout, minimised windows, the test mode, and
// the thumbnails with their sizes, their limit, the dock's switch and a refused
// capture.
#include "CanvasFixture.h"

#include "base/LaunchOptions.h"
#include "base/Setting.h"
#include "canvas/CanvasController.h"
#include "platform/sim/SimScreenCapture.h"
#include "windows/PreviewAccess.h"

#include <QTest>

namespace {

const Setting<bool> shelfNoShots { QStringLiteral("shelfNoShots"), false };

// The tests open the controller's overview, send mouse and key events to its board, and read the
// cards, plane and pictures back from it. Captures wait for the clock of env, so a test decides
// when they begin, while answers arrive through the event loop.
class Overview : public CanvasFixture {
protected:
    ~Overview() override
    {
        // Closing and draining come first, so that work still queued runs before the permission is
        // reset. refresh() then reads the preflight set just above it.
        overview.close();
        drainEvents();
        // The probe lives for the process: back to "not verified, not refused".
        simScreenCapture().setPreflight(false);
        PreviewAccess::shared().refresh();
        setLaunchOptions(std::nullopt);
    }
    // Call this only with a board open: the expectation records a failure but does not stop, and
    // the next line dereferences.
    CanvasBoard& board()
    {
        EXPECT_TRUE(overview.board);
        return *overview.board;
    }
    QStringList labels()
    {
        QStringList list;
        for (int i = 0; i < board().cards.size(); ++i)
            list << board().cards.value(i).name + " " + board().cards.value(i).title;
        return list;
    }
    // The view's y axis points up and the widget's points down: on a board 900 high, y = 700 in
    // the view is pixel row 200.
    QPoint at(QPointF view) { return QPointF(view.x(), board().height() - view.y()).toPoint(); }
    QPointF middleOf(int id) { return board().project(board().plane.boxes.value(id)).center(); }
    // The pause, then every capture it starts, up to `count` pictures.
    bool captured(qsizetype count)
    {
        // Advancing by the pause makes the capture due; its pictures come in through events, hence
        // the wait.
        env.clock().advance(CanvasController::capturePause);
        return waitUntil([&] { return overview.board && overview.board->images.size() == count; });
    }
    // Windows of one application, each with a picture of its own colour.
    void windows(qint32 pid, int count, const QSizeF& size = { 800, 500 })
    {
        for (int i = 0; i < count; ++i) {
            const SimWindow w = window(pid, QStringLiteral("Seite %1").arg(i + 1), QRectF(QPointF(30 + i, 40), size));
            QImage image(size.toSize(), QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            simScreenCapture().setWindowImage(quint32(w.number), image);
        }
    }

    CanvasController overview;
};

TEST_F(Overview, TenWindowsOnAWideScreenMakeFourColumns)
{
    simScreens().setScreens({ ScreenInfo { "Breit", QRectF(0, 0, 1600, 925), QRectF(0, 25, 1600, 900) } });
    app(500, "Safari");
    windows(500, 10);
    overview.open(false);
    ASSERT_EQ(board().cards.size(), 10);
    EXPECT_EQ(board().size(), QSize(1600, 900));
    // Cards are 336x224 with gaps of 32, so columns lie 368 and rows 256 apart, and further rows
    // have negative y. √(1600 × 10 ÷ 900 ÷ 1.5) is 3.4, rounded up to four columns; card 9 is then
    // in the third row, second column.
    EXPECT_EQ(board().plane.boxes.value(0), QRectF(0, 0, 336, 224));
    EXPECT_EQ(board().plane.boxes.value(3), QRectF(3 * 368, 0, 336, 224));
    EXPECT_EQ(board().plane.boxes.value(4), QRectF(0, -256, 336, 224));
    EXPECT_EQ(board().plane.boxes.value(9), QRectF(368, -512, 336, 224));
    EXPECT_EQ(board().message, "Ziehen zum Anordnen   ·   Doppelklick zum Öffnen   ·   0 für alle");
    // Without the permission the hint asks for it.
    simScreenCapture().setPreflight(false);
    overview.open(false);
    EXPECT_EQ(board().message, "Für Vorschaubilder Bildschirmaufnahme in macOS erlauben");
}

TEST_F(Overview, CardsGoByApplicationNameThenWindowNumber)
{
    app(610, "Zeta");
    app(611, "");
    app(612, "Alpha");
    RunningApp agent;
    agent.pid = 613;
    agent.name = "Helfer";
    agent.regular = false;
    simWorkspace().addApp(agent);
    window(612, "Zweites", QRectF(0, 30, 500, 400)); // number 100
    window(610, "Z", QRectF(10, 30, 500, 400)); // 101
    window(611, "Ohne Namen", QRectF(20, 30, 500, 400)); // 102
    window(612, "Erstes", QRectF(30, 30, 500, 400)); // 103
    window(613, "Agent", QRectF(40, 30, 500, 400)); // 104, no regular application
    window(999, "Niemand", QRectF(50, 30, 500, 400)); // 105, no application at all
    overview.open(false);
    // An empty name is shown as "App" but sorted as empty: by the shown name it would come after
    // "Alpha". The windows of one application follow by number, 100 before 103, and those of a
    // non-regular or unknown process are left out.
    EXPECT_EQ(labels(), (QStringList { "App Ohne Namen", "Alpha Zweites", "Alpha Erstes", "Zeta Z" }));
    EXPECT_EQ(overview.entries.value(1).info.id, 100u);
    EXPECT_EQ(overview.entries.value(2).info.id, 103u);
}

TEST_F(Overview, NothingWhileTheCanvasIsOffAndAHintWithoutWindows)
{
    canvasPlugin(false);
    overview.open(false);
    EXPECT_FALSE(overview.board);
    canvasPlugin(true);
    overview.open(false);
    ASSERT_TRUE(overview.board);
    EXPECT_EQ(board().message, "Keine Fenster auf diesem Schreibtisch");
    EXPECT_TRUE(board().cards.isEmpty());
}

// Cards the user dragged stay where they were left, with the camera; a window
// that appeared meanwhile takes the first free slot; a reset forgets it all.
TEST_F(Overview, AReopenKeepsTheLayoutAndANewWindowTakesAFreeSlot)
{
    app(500, "Safari");
    windows(500, 3);
    overview.open(false);
    const QPointF from = middleOf(1);
    QTest::mousePress(&board(), Qt::LeftButton, {}, at(from));
    // y runs upwards in the view, so -500 drags the card down and leaves its slot at (368,0)
    // empty.
    QTest::mouseMove(&board(), at(from + QPointF(10, -500)));
    QTest::mouseRelease(&board(), Qt::LeftButton, {}, at(from + QPointF(10, -500)));
    // Zooming out gives the camera a scale of its own, so that keeping it can be told from fitting
    // it anew.
    QTest::keyClick(&board(), Qt::Key_Minus);
    const QRectF moved = board().plane.boxes.value(1);
    ASSERT_NE(moved, QRectF(368, 0, 336, 224));
    const double scale = board().plane.scale;
    const QPointF offset = board().plane.offset;
    QTest::keyClick(&board(), Qt::Key_Escape);
    EXPECT_FALSE(overview.board) << "Escape closes";
    drainEvents();

    // The new window has the highest number of the one application, so it becomes card 3 and the
    // ids of the other three stay the same.
    windows(500, 1, { 640, 480 });
    overview.open(false);
    ASSERT_EQ(board().cards.size(), 4);
    EXPECT_EQ(board().plane.boxes.value(1), moved);
    EXPECT_EQ(board().plane.scale, scale);
    EXPECT_EQ(board().plane.offset, offset);
    EXPECT_EQ(board().plane.boxes.value(3), QRectF(368, 0, 336, 224)) << "the slot card 1 left";
    for (int other : { 0, 1, 2 })
        EXPECT_FALSE(board().plane.boxes.value(3).intersects(board().plane.boxes.value(other))) << other;

    // true asks for a reset: four cards make √(1440 × 4 ÷ 875 ÷ 1.5) = 2.1, so three columns, and
    // card 3 starts the second row.
    overview.open(true);
    EXPECT_EQ(board().plane.boxes.value(1), QRectF(368, 0, 336, 224));
    EXPECT_EQ(board().plane.boxes.value(3), QRectF(0, -256, 336, 224)) << "three columns now";
    EXPECT_NE(board().plane.offset, offset) << "fitted anew";
}

TEST_F(Overview, MinimisedWindowsFollowInFreeSlotsAndTheCameraIsFittedAgain)
{
    app(500, "Safari");
    windows(500, 2);
    // This window is known to the accessibility sim alone, so the board opens without it and gets
    // it in a later step.
    simAccessibility().addWindow(500, "Klein", QRectF(0, 30, 600, 400), true);
    overview.open(false);
    EXPECT_EQ(board().cards.size(), 2) << "at once: only the window server's list";
    const double first = board().plane.scale;
    ASSERT_TRUE(waitUntil([&] { return overview.board && board().cards.size() == 3; }));
    EXPECT_EQ(board().cards.value(2).title, "Klein");
    EXPECT_FALSE(overview.entries.value(2).info.id);
    EXPECT_EQ(board().plane.boxes.value(2), QRectF(0, -256, 336, 224)) << "two columns of three cards";
    EXPECT_NE(board().plane.scale, first) << "three cards fitted";

    // A minimised window is never remembered: it has no number.
    overview.close();
    EXPECT_EQ(overview.positions.size(), 2);
}

TEST_F(Overview, ChoosingACardOfAnApplicationThatQuitRebuildsTheOverview)
{
    app(500, "Safari");
    app(501, "Mail");
    windows(500, 1);
    window(501, "Posteingang", QRectF(0, 30, 700, 500));
    overview.open(false);
    ASSERT_EQ(labels(), (QStringList { "Mail Posteingang", "Safari Seite 1" }));
    // Both changes happen behind the open board, which goes on showing the card of window 101
    // until it is chosen.
    simWorkspace().quitApp(501);
    simWindowServer().removeWindow(101);
    QTest::mouseDClick(&board(), Qt::LeftButton, {}, at(middleOf(0)));
    ASSERT_TRUE(overview.board) << "still open";
    EXPECT_EQ(labels(), QStringList { "Safari Seite 1" });

    QTest::mouseDClick(&board(), Qt::LeftButton, {}, at(middleOf(0)));
    EXPECT_FALSE(overview.board) << "a chosen card closes the overview";
    EXPECT_TRUE(waitUntil([] { return simWorkspace().frontmost() && simWorkspace().frontmost()->pid == 500; }));
}

TEST_F(Overview, TheTestModeShowsFortyEightCardsOfItsOwn)
{
    LaunchOptions options;
    options.preview = true;
    options.canvasTest = true;
    setLaunchOptions(options);
    // The permission is granted here, so the absence of requests below comes from the test mode.
    simScreenCapture().setPreflight(true);
    app(500, "Safari");
    windows(500, 2);
    overview.open(false);
    ASSERT_EQ(board().cards.size(), 48);
    EXPECT_EQ(board().cards.value(0).title, "Fenster 1");
    EXPECT_EQ(board().cards.value(47).title, "Fenster 48");
    // ⌈√(1440 × 48 ÷ 875 ÷ 1.5)⌉ = 8 columns.
    EXPECT_EQ(board().plane.boxes.value(47), QRectF(7 * 368, -5 * 256, 336, 224));
    env.clock().advance(1);
    drainEvents();
    EXPECT_EQ(simScreenCapture().contentRequests(), 0) << "no thumbnails";
    overview.close();
    EXPECT_TRUE(overview.positions.isEmpty());
    // A chosen sample card closes the overview: the program it stands for runs,
    // listed by the workspace or not.
    overview.open(false);
    ASSERT_FALSE(simWorkspace().application(simWorkspace().ownPid()));
    QTest::mouseDClick(&board(), Qt::LeftButton, {}, at(middleOf(0)));
    EXPECT_FALSE(overview.board);
}

TEST(Thumbnail, SizesFitSevenTwentyByFourOEightKeepingTheProportions)
{
    struct Case {
        QSizeF window;
        QSize picture;
    };
    // The scale is the smaller of 720 ÷ width and 408 ÷ height, and it may enlarge. Sides go down
    // to an even number: 1440x900 comes to 652.8 x 408, so 652x408; 1920x1080 comes to 720x405, so
    // 720x404. Neither side falls below 2, even for a window without size.
    for (const Case& c : { Case { { 1440, 900 }, { 652, 408 } }, Case { { 1920, 1080 }, { 720, 404 } },
             Case { { 3000, 500 }, { 720, 120 } }, Case { { 100, 50 }, { 720, 360 } }, Case { { 0, 0 }, { 2, 2 } },
             Case { { 10000, 1 }, { 720, 2 } } })
        EXPECT_EQ(CanvasController::thumbnailSize(c.window), c.picture) << c.window.width() << "x" << c.window.height();
}

TEST_F(Overview, ThirtyVisibleCardsGetTwentyFourPicturesAtTheirSize)
{
    simScreenCapture().setPreflight(true);
    app(500, "Safari");
    windows(500, 30, { 1440, 900 });
    overview.open(false);
    ASSERT_EQ(board().visible().size(), 30);
    EXPECT_EQ(board().message, "Ziehen zum Anordnen   ·   Doppelklick zum Öffnen   ·   0 für alle");
    EXPECT_TRUE(board().images.isEmpty()) << "nothing before the pause";
    ASSERT_TRUE(captured(24));
    EXPECT_EQ(simScreenCapture().contentRequests(), 1);
    // The limit of 24 applies to the cards chosen in targets, and those, no others, have pictures,
    // although 30 cards are visible.
    EXPECT_EQ(QSet<int>(overview.targets.cbegin(), overview.targets.cend()),
        QSet<int>(board().images.keyBegin(), board().images.keyEnd()));
    for (const QImage& image : std::as_const(board().images))
        EXPECT_EQ(image.size(), QSize(652, 408));

    // Zoomed in to fewer cards, and then a small pan that keeps them: the pictures
    // already there stay, and the pan starts no capture.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&board(), Qt::Key_Plus);
    // Three steps in must leave 24 cards or fewer, so that the limit no longer cuts in and each
    // visible card can have a picture.
    ASSERT_LE(board().visible().size(), 24);
    ASSERT_TRUE(captured(board().visible().size()));
    const int requests = simScreenCapture().contentRequests();
    const QPointF middle = board().viewCentre();
    QTest::mousePress(&board(), Qt::MiddleButton, {}, at(middle));
    QTest::mouseMove(&board(), at(middle + QPointF(1, 0)));
    QTest::mouseRelease(&board(), Qt::MiddleButton, {}, at(middle + QPointF(1, 0)));
    // This gives a capture time to fall due, had the pan scheduled one.
    env.clock().advance(1);
    drainEvents();
    EXPECT_EQ(simScreenCapture().contentRequests(), requests);

    // Below 0.19 every picture goes; back in, they come again.
    while (board().plane.scale >= CanvasBoard::pictureScale)
        QTest::keyClick(&board(), Qt::Key_Minus);
    EXPECT_TRUE(board().images.isEmpty());
    QTest::keyClick(&board(), Qt::Key_0);
    EXPECT_TRUE(captured(24));
}

TEST_F(Overview, ARefusedCaptureIsReportedOnceAndStopsLaterCaptures)
{
    simScreenCapture().setPreflight(true);
    simScreenCapture().setContentAnswer(ScreenCapture::declined);
    app(500, "Safari");
    windows(500, 4);
    overview.open(false);
    env.clock().advance(CanvasController::capturePause);
    drainEvents();
    EXPECT_EQ(simScreenCapture().contentRequests(), 1);
    // The preflight says the permission is there while the capture itself is declined; that
    // contradiction is what this flag reports.
    EXPECT_TRUE(PreviewAccess::shared().rejectedWhileGranted());
    EXPECT_EQ(PreviewAccess::shared().detail(), PreviewAccess::refusedText());
    EXPECT_TRUE(board().images.isEmpty());

    // Going out below the picture scale and back in would otherwise start new captures, as in the
    // test before; after the refusal none may follow.
    while (board().plane.scale >= CanvasBoard::pictureScale)
        QTest::keyClick(&board(), Qt::Key_Minus);
    QTest::keyClick(&board(), Qt::Key_0);
    env.clock().advance(1);
    drainEvents();
    EXPECT_EQ(simScreenCapture().contentRequests(), 1) << "no later task";
    overview.open(false);
    EXPECT_EQ(board().message, "Für Vorschaubilder Bildschirmaufnahme in macOS erlauben");
}

TEST_F(Overview, TheDocksSwitchKeepsEveryPictureAway)
{
    // With the permission granted and windows to show, only the setting can explain that no
    // request is made.
    simScreenCapture().setPreflight(true);
    shelfNoShots.set(true);
    app(500, "Safari");
    windows(500, 4);
    overview.open(false);
    env.clock().advance(1);
    drainEvents();
    EXPECT_EQ(simScreenCapture().contentRequests(), 0);
    EXPECT_TRUE(board().images.isEmpty());
}

// A capture still in flight when the overview closes is dropped, and the next
// opening starts afresh.
TEST_F(Overview, ACaptureInFlightIsDroppedAtClose)
{
    simScreenCapture().setPreflight(true);
    // true holds the answer back until finishPending, so the request is still open when the
    // overview closes.
    simScreenCapture().setContentAnswer(0, true);
    app(500, "Safari");
    windows(500, 3);
    overview.open(false);
    env.clock().advance(CanvasController::capturePause);
    drainEvents();
    ASSERT_EQ(simScreenCapture().contentRequests(), 1);
    QPointer<CanvasBoard> first = overview.board;
    overview.close();
    simScreenCapture().finishPending();
    drainEvents();
    // The board may be destroyed by the close, which sets this pointer to null; if it still
    // exists, the late answer must not have reached it.
    EXPECT_TRUE(!first || first->images.isEmpty());
    EXPECT_FALSE(PreviewAccess::shared().rejectedWhileGranted());
}

} // namespace

namespace {
// Another window taking the focus closes the overview, remembering its cards.
TEST_F(Overview, AnotherWindowBecomingActiveClosesIt)
{
    app(500, "Safari");
    windows(500, 2);
    overview.open(false);
    ASSERT_TRUE(overview.panel);
    // The panel has to be active before it can lose that state, so the test waits for it before
    // showing the other window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(overview.panel.get()));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return !overview.board; }));
    // Losing the focus stores the places of both cards, as an ordinary close does.
    EXPECT_EQ(overview.positions.size(), 2);
}
} // namespace
