// The card board on its own: zoom steps and bounds, the toolbar, clicks, double
// clicks, drags, Space, the wheel and the thumbnail candidates, driven through
// Qt's own event delivery to the shown widget.
#include "canvas/CanvasBoard.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Board : public ::testing::Test {
protected:
    // A board of the given size with cards at plane origins, shown.
    void make(QSizeF size, const QList<QPointF>& origins)
    {
        board = std::make_unique<CanvasBoard>(size);
        for (int i = 0; i < origins.size(); ++i) {
            board->cards.insert(i, CanvasBoard::Card { "App", QStringLiteral("Fenster %1").arg(i), {} });
            board->plane.move(i, origins[i], CanvasBoard::cardSize);
        }
        board->visibleChanged = [this](const QList<int>& ids) { reported.append(ids); };
        board->open = [this](int id) { opened.append(id); };
        board->reload = [this] { ++reloads; };
        board->close = [this] { ++closes; };
        board->show();
        board->setFocus();
    }
    // A view point (origin bottom left) as the widget's own point.
    QPoint at(QPointF view) const { return QPointF(view.x(), board->height() - view.y()).toPoint(); }
    // The view point over the middle of a card.
    QPointF middleOf(int id) const { return board->project(board->plane.boxes.value(id)).center(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(board.get(), key, modifiers); }
    void wheel(QPointF view, QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF local = at(view);
        QWheelEvent event(
            local, board->mapToGlobal(local), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(board.get(), &event);
    }

    TestEnv env;
    std::unique_ptr<CanvasBoard> board;
    QList<QList<int>> reported;
    QList<int> opened;
    int reloads = 0;
    int closes = 0;
};

TEST_F(Board, ZoomKeysStepByAQuarterAndStayWithinTheirBounds)
{
    make({ 1200, 800 }, { { 0, 0 } });
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Plus);
    EXPECT_EQ(board->plane.scale, 3.0517578125);
    key(Qt::Key_Equal);
    EXPECT_EQ(board->plane.scale, 3.814697265625);
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Plus);
    EXPECT_EQ(board->plane.scale, 5);
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Minus);
    EXPECT_EQ(board->plane.scale, 0.025);
}

// A window 1600 points wide has its toolbar from 672 to 928, 23 to 67 points above
// the bottom; each of its five buttons acts, and nothing behind it is hit.
TEST_F(Board, TheToolbarButtonsActAndNeverReachACardBehindThem)
{
    // Card 0 lies right under the toolbar.
    make({ 1600, 900 }, { { 640, 0 } });
    ASSERT_TRUE(board->project(board->plane.boxes.value(0)).contains(QPointF(800, 45)));
    const QRectF before = board->plane.boxes.value(0);
    struct Case {
        double x;
        double scale; // after the click, from 1
        int closes;
    };
    for (const Case& c : { Case { 673, 0.8, 0 }, Case { 760, 1, 0 }, Case { 810, 1.25, 0 }, Case { 927, 1, 1 } }) {
        board->plane.scale = 1;
        board->plane.offset = {};
        QTest::mouseClick(board.get(), Qt::LeftButton, {}, at({ c.x, 45 }));
        EXPECT_DOUBLE_EQ(board->plane.scale, c.scale) << c.x;
        EXPECT_EQ(closes, c.closes) << c.x;
        EXPECT_FALSE(board->selected) << "the click at " << c.x << " stayed on the toolbar";
        EXPECT_EQ(board->plane.boxes.value(0), before);
    }
    // The percentage button goes back to 100 % about the centre.
    board->plane.scale = 2.6;
    board->plane.offset = { -300, 40 };
    QTest::mouseClick(board.get(), Qt::LeftButton, {}, at({ 760, 45 }));
    EXPECT_EQ(board->plane.scale, 1);
    EXPECT_EQ(board->zoomLabel(), "100 %");
    // "Show all" (164 to 210) fits the card into the inset view.
    QTest::mouseClick(board.get(), Qt::LeftButton, {}, at({ 860, 45 }));
    EXPECT_EQ(board->plane.scale, CanvasPlane::fitMaximum);
    // Left of 672 is the board: the card under the pointer is selected.
    board->plane.scale = 1;
    board->plane.offset = {};
    QTest::mouseClick(board.get(), Qt::LeftButton, {}, at({ 671, 45 }));
    EXPECT_EQ(board->selected, 0);
}

TEST_F(Board, ADoubleClickOpensOnceAndReturnOpensTheSelectedCard)
{
    make({ 1200, 800 }, { { 0, 0 }, { 368, 0 } });
    QTest::mouseDClick(board.get(), Qt::LeftButton, {}, at(middleOf(1)));
    EXPECT_EQ(opened, QList<int> { 1 });

    opened.clear();
    QTest::mouseClick(board.get(), Qt::LeftButton, {}, at(middleOf(0)));
    EXPECT_EQ(board->selected, 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(board->visible().last(), 0) << "the selected card is drawn last, on top";
    key(Qt::Key_Return);
    EXPECT_EQ(opened, QList<int> { 0 });
    key(Qt::Key_Enter);
    EXPECT_EQ(opened, (QList<int> { 0, 0 }));
    // A click on the background clears the selection; Return then does nothing.
    QTest::mouseClick(board.get(), Qt::LeftButton, {}, at({ 1100, 700 }));
    EXPECT_FALSE(board->selected);
    key(Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(Board, DraggingMovesACardAndSpaceMakesEveryDragAPan)
{
    make({ 1200, 800 }, { { 0, 0 }, { 368, 0 } });
    board->plane.scale = 0.5;
    board->plane.offset = { 100, 100 };
    const QPointF start = middleOf(0);
    QTest::mousePress(board.get(), Qt::LeftButton, {}, at(start));
    QTest::mouseMove(board.get(), at(start + QPointF(40, -20)));
    QTest::mouseRelease(board.get(), Qt::LeftButton, {}, at(start + QPointF(40, -20)));
    EXPECT_EQ(board->plane.boxes.value(0).topLeft(), QPointF(80, -40)) << "the move in plane units";
    EXPECT_EQ(board->plane.visible(QRectF(80, -40, 1, 1)), QList<qint64> { 0 }) << "the cell index follows";

    QTest::keyPress(board.get(), Qt::Key_Space);
    const QPointF over = middleOf(1);
    QTest::mousePress(board.get(), Qt::LeftButton, {}, at(over));
    QTest::mouseMove(board.get(), at(over + QPointF(-30, 12)));
    QTest::mouseRelease(board.get(), Qt::LeftButton, {}, at(over + QPointF(-30, 12)));
    QTest::keyRelease(board.get(), Qt::Key_Space);
    EXPECT_EQ(board->plane.offset, QPointF(70, 112));
    EXPECT_EQ(board->plane.boxes.value(1).topLeft(), QPointF(368, 0));
    EXPECT_FALSE(board->selected);
    EXPECT_FALSE(board->space);
}

TEST_F(Board, TheWheelPansAndControlWheelZoomsAboutThePointer)
{
    make({ 1200, 800 }, { { 0, 0 } });
    wheel({ 600, 400 }, QPoint(0, -240), QPoint());
    EXPECT_EQ(board->plane.offset, QPointF(0, 32)) << "16 points per line of a mouse wheel";
    wheel({ 600, 400 }, QPoint(30, 0), QPoint(7, 5));
    EXPECT_EQ(board->plane.offset, QPointF(7, 27)) << "a trackpad's exact points";

    const QPointF pointer(310, 220);
    const QPointF under = (pointer - board->plane.offset) / board->plane.scale;
    wheel(pointer, QPoint(0, 120), QPoint(0, 40), Qt::ControlModifier);
    EXPECT_NEAR(board->plane.scale, std::exp(40 * 0.012), 1e-12);
    const QPointF still = (pointer - board->plane.offset) / board->plane.scale;
    EXPECT_NEAR(still.x(), under.x(), 1e-9);
    EXPECT_NEAR(still.y(), under.y(), 1e-9);
}

TEST_F(Board, ControlRReloadsAndEscapeCloses)
{
    make({ 1200, 800 }, { { 0, 0 } });
    key(Qt::Key_R);
    EXPECT_EQ(reloads, 0);
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(reloads, 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    board->plane.scale = 3;
    key(Qt::Key_0);
    EXPECT_EQ(board->plane.scale, CanvasPlane::fitMaximum) << "0 shows all";
}

// The candidates are the 24 visible cards nearest the centre, and none at all
// below scale 0.19.
TEST_F(Board, ThumbnailCandidatesAreTheMostCentralAndNoneWhenZoomedOut)
{
    QList<QPointF> origins;
    for (int i = 0; i < 30; ++i)
        origins.append(QPointF((i % 6) * 368.0, -(i / 6) * 256.0));
    make({ 2400, 1400 }, origins);
    board->fit();
    const QList<int> nearest = reported.last();
    ASSERT_EQ(nearest.size(), 24);
    const QPointF mid = board->viewCentre();
    const auto distance = [&](int id) {
        const QPointF c = middleOf(id) - mid;
        return std::hypot(c.x(), c.y());
    };
    for (int i = 1; i < nearest.size(); ++i)
        EXPECT_LE(distance(nearest[i - 1]), distance(nearest[i]));
    for (int id = 0; id < 30; ++id) {
        if (!nearest.contains(id)) {
            EXPECT_GE(distance(id), distance(nearest.last())) << id;
        }
    }

    board->plane.scale = 0.18;
    board->changed();
    EXPECT_TRUE(reported.last().isEmpty());
    board->plane.scale = 0.19;
    board->changed();
    EXPECT_FALSE(reported.last().isEmpty());
}

} // namespace
