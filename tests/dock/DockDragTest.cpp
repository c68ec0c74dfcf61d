// Dragging slots along a strip: where a drop lands, the gap that shows it, the
// order and segments stored after it, the segments under the pointer, their
// menu and moves, and the hold beside the dock on the test clock.
#include "dock/DockDrag.h"
#include "dock/DockPrefs.h"
#include "dock/DockSegments.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/ShelfTile.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Short stand-alone slot keys for the tests that need no strip.
const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");

TEST(DockDragTest, InsertionTakesTheSegmentGapOffTheLastSlotsCentre)
{
    // The edges hold one value more than there are slots, slot i reaching from edge i to edge i +
    // 1, so a single edge is an empty strip. A cut is the index of a slot that starts a new
    // segment; the slot before it includes the gap in its width.
    struct Case {
        const char* what;
        QList<double> edges;
        std::set<int> cuts;
        double gap;
        double x;
        int index;
    };
    // The index is the number of slots whose centre lies left of x. With edges 0 and 78 and a cut
    // at 1, slot 0 is 78 - 18 = 60 wide with its centre at 30, so x = 35 gives 1; with the gap
    // left in, the centre would be 39 and the answer 0.
    const Case cases[] = {
        { "empty strip", { 0 }, {}, 18, 50, 0 },
        { "left of the first centre", { 0, 60, 120, 180 }, {}, 18, 29, 0 },
        { "right of the first centre", { 0, 60, 120, 180 }, {}, 18, 31, 1 },
        { "right of every centre", { 0, 60, 120, 180 }, {}, 18, 151, 3 },
        // Slot 0 ends a segment: 78 wide with the 18 gap, its centre is at 30, not 39.
        { "segmented: just right of the centre lands in the next segment", { 0, 78, 138 }, { 1 }, 18, 35, 1 },
        { "segmented: left of the centre", { 0, 78, 138 }, { 1 }, 18, 29, 0 },
        { "classic: 12 taken off", { 0, 72, 132 }, { 1 }, 12, 31, 1 },
        { "classic: left of the centre", { 0, 72, 132 }, { 1 }, 12, 29, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockDrag::insertion(c.edges, c.cuts, c.gap, c.x), c.index) << c.what;
}

TEST(DockDragTest, TheGapIsClampedAndNeverShowsWhereTheDropMovesNothing)
{
    // The values fit 0.42 of the given size, held between 12 and 26: 20 would give 8.4 and is
    // raised to 12, 40 gives 16.8, and 80 would give 33.6 and is cut to 26.
    EXPECT_EQ(DockDrag::gapWidth(20), 12);
    EXPECT_DOUBLE_EQ(DockDrag::gapWidth(40), 16.8);
    EXPECT_EQ(DockDrag::gapWidth(80), 26);

    // The two slots beside the gap share it, each giving way by half: 8.4 for a size of 40.
    const double half = DockDrag::gapWidth(40) / 2;
    struct Case {
        std::optional<qsizetype> dragged;
        std::optional<int> index;
        QList<double> offsets;
    };
    // Index k means before slot k, counted with the dragged slot still in the row, so for dragged
    // slot d both d and d + 1 move nothing. Dragging 0 to 2 parts slots 1 and 2. At either end
    // only one neighbour is left to give way, and by half the gap as well.
    const Case cases[] = {
        { 0, std::nullopt, { 0, 0, 0 } },
        { 0, 0, { 0, 0, 0 } }, // on its own place
        { 0, 1, { 0, 0, 0 } }, // just after itself
        { 0, 2, { 0, -half, half } },
        { 0, 3, { 0, 0, -half } },
        { 2, 0, { half, 0, 0 } },
        { 1, 0, { half, 0, 0 } },
        { 1, 3, { 0, 0, -half } },
        { std::nullopt, 1, { -half, half, 0 } }, // an item from elsewhere
        { std::nullopt, 0, { half, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockDrag::gapOffsets(3, c.dragged, c.index, 40), c.offsets)
            << "dragged " << c.dragged.value_or(-1) << " index " << c.index.value_or(-1);
}

TEST(DockDragTest, MovedPlacesTheKeyAndKeepsEveryOtherOnce)
{
    // The index is counted in the old order, with the key still in it. Taking A out of A B C
    // shifts the others down by one, so index 3 puts it last and index 1 leaves the order as it
    // was.
    const QStringList abc { A, B, C };
    EXPECT_EQ(DockDrag::moved(abc, A, 3), (QStringList { B, C, A }));
    EXPECT_EQ(DockDrag::moved(abc, C, 0), (QStringList { C, A, B }));
    EXPECT_EQ(DockDrag::moved(abc, A, 1), abc);
    // An index past the end means the end.
    EXPECT_EQ(DockDrag::moved(abc, B, 99), (QStringList { A, C, B }));
    // A key that occurs twice keeps its first place only.
    EXPECT_EQ(DockDrag::moved({ A, B, A, C }, C, 1), (QStringList { A, C, B }));
}

TEST(DockDragTest, StoringAnOrderPinsOnlyApplicationsDroppedIntoHeldSegments)
{
    const QString app = QStringLiteral("/usr/share/applications/eins.desktop");
    const QString tool = QStringLiteral("tool:chat");
    const QStringList utilities = DockUtility::keys();
    const QStringList tail { SlotKey::downloads, SlotKey::trash };
    struct Case {
        const char* what;
        // The inputs are the order, the segment and key of the drop, the pins and whether an item
        // was dropped; pin and segments are what must come out.
        QStringList order;
        std::optional<QString> group;
        std::optional<QString> key;
        QStringList pins;
        bool isItem;
        bool pin;
        QMap<QString, QString> segments;
    };
    // The prefix is what marks a segment as held.
    const QString held = QStringLiteral("drop:0A");
    // A pin needs all of it at once: a dropped item, an application's key, a held segment and no
    // pin yet. Each of the first rows takes one of these away. The segment is stored whether or
    // not the key gets pinned.
    const Case cases[] = {
        { "application into a held segment", QStringList { app } + tail, held, app, {}, true, true, { { app, held } } },
        { "into main: only the order", QStringList { app } + tail, QStringLiteral("main"), app, {}, true, false,
            { { app, QStringLiteral("main") } } },
        { "already kept", QStringList { app } + tail, held, app, { app }, true, false, { { app, held } } },
        { "not an item", QStringList { app } + tail, held, app, {}, false, false, { { app, held } } },
        { "a tool never", QStringList { tool } + tail, held, tool, {}, true, false, { { tool, held } } },
        { "trash moved to the middle", { SlotKey::downloads, SlotKey::trash, app }, std::nullopt, SlotKey::trash, {},
            false, false, { { SlotKey::downloads, "own:" + SlotKey::downloads }, { SlotKey::trash, "keep" } } },
        { "no key: only the order", { app, SlotKey::trash, SlotKey::downloads }, std::nullopt, std::nullopt, {}, false,
            false, { { SlotKey::trash, "keep" } } },
    };
    for (const Case& c : cases) {
        // Rows that expect a segment for the trash start with one stored. Its value must come out
        // unchanged, so a move that gives the downloads their own segment may not overwrite what
        // the trash already has.
        const QMap<QString, QString> before = c.segments.contains(SlotKey::trash)
            ? QMap<QString, QString> { { SlotKey::trash, "keep" } }
            : QMap<QString, QString> {};
        // The empty list before the last argument is the order stored so far; with nothing in it,
        // the given order must come back unchanged.
        const DockDrag::Stored s = DockDrag::stored(c.order, c.group, c.key, before, c.pins, {}, c.isItem);
        EXPECT_EQ(s.pin, c.pin) << c.what;
        EXPECT_EQ(s.segments, c.segments) << c.what;
        EXPECT_EQ(s.order, c.order) << c.what;
    }

    // Keys only other strips show keep their places after the given order.
    const DockDrag::Stored kept
        = DockDrag::stored({ B, A }, std::nullopt, std::nullopt, {}, {}, { A, "X", B, "Y", "X" }, false);
    // From the old order A X B Y X, the keys missing in B A follow in their old sequence, and the
    // second X is dropped.
    EXPECT_EQ(kept.order, (QStringList { B, A, "X", "Y" }));
    EXPECT_EQ(DockUtility::keys(), utilities);
}

TEST(DockSegmentsTest, TheSegmentNearestToThePointer)
{
    // Two segments: A B | C, 60 wide, 18 gap before C.
    const QStringList slots { A, B, C };
    // Runs parallel to the slots: the segment each of them belongs to.
    const QStringList groups { "main", "main", "S" };
    // B reaches from 60 to 138 with the gap in it, so its visible end is 120. Distances are taken
    // from there, not from 138.
    const QList<double> edges { 0, 60, 138, 198 };
    const std::set<int> cuts { 2 };
    struct Case {
        double x;
        // The slot being dragged. If it is the nearest one there is no answer at all, rather than
        // the next best segment.
        std::optional<QString> excluding;
        std::optional<QString> segment;
    };
    // In the gap the closer end wins: 130 is 10 from B's end and 8 from C, so S; 129 is 9 from
    // both. Points beyond either end of the strip belong to the outermost segment.
    const Case cases[] = {
        { -40, std::nullopt, QStringLiteral("main") }, { 100, std::nullopt, QStringLiteral("main") },
        { 125, std::nullopt, QStringLiteral("main") }, // 5 from B's end (120), 13 from C
        { 130, std::nullopt, QStringLiteral("S") },
        { 129, std::nullopt, QStringLiteral("main") }, // a tie goes to the first
        { 400, std::nullopt, QStringLiteral("S") }, { 150, C, std::nullopt }, // the nearest slot is the dragged one
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockSegments::at(DockLook::segmented, slots, groups, edges, cuts, c.x, c.excluding), c.segment)
            << c.x;
    // Only the segmented look has segments to hit; the same point finds none in the others.
    EXPECT_EQ(DockSegments::at(DockLook::classic, slots, groups, edges, cuts, 100, std::nullopt), std::nullopt);
    EXPECT_EQ(DockSegments::at(DockLook::taskbar, slots, groups, edges, cuts, 100, std::nullopt), std::nullopt);

    const QStringList held { "main", "drop:1", "drop:1" };
    // The slot under the pointer comes first, the dragged one second. B lies in a held segment and
    // A does not, so A would join it.
    EXPECT_TRUE(DockSegments::joinsHeld(DockLook::segmented, slots, { "main", "drop:1", "S" }, B, A));
    EXPECT_FALSE(DockSegments::joinsHeld(DockLook::segmented, slots, held, B, C)) << "already in it";
    EXPECT_FALSE(DockSegments::joinsHeld(DockLook::segmented, slots, held, A, C)) << "main is not held";
    EXPECT_FALSE(DockSegments::joinsHeld(DockLook::classic, slots, held, B, A));
}

TEST(DockSegmentsTest, TheSegmentMenuOffersWhatIsPossible)
{
    using E = DockSegments::Entry;
    // The number beside the text is the direction of the move, -1 or 1, and 0 for a segment of its
    // own.
    const E own { "Eigenes Segment erstellen", 0 }, left { "Segment nach links", -1 },
        right { "Segment nach rechts", 1 };
    const QStringList slots { A, B, C };
    struct Case {
        std::set<int> cuts;
        QString key;
        QList<E> entries;
    };
    // A slot can leave only a segment that holds others too, and a direction is offered only where
    // a neighbouring segment exists. With cuts at 1 and 2, B is alone in the middle: both
    // directions, but no segment of its own.
    const Case cases[] = {
        { { 2 }, A, { own, right } },
        { { 2 }, C, { left } }, // one slot: no segment of its own
        { { 1, 2 }, B, { left, right } },
        { {}, A, { own } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockSegments::menu(DockLook::segmented, slots, c.cuts, c.key), c.entries) << c.key.toStdString();
    // A strip with one slot has nothing to split or move, and a key that is not on the strip gets
    // no entries either.
    EXPECT_TRUE(DockSegments::menu(DockLook::segmented, { A }, {}, A).isEmpty());
    EXPECT_TRUE(DockSegments::menu(DockLook::classic, slots, { 2 }, A).isEmpty());
    EXPECT_TRUE(DockSegments::menu(DockLook::segmented, slots, { 2 }, "D").isEmpty());
}

TEST(DockSegmentsTest, MovingASegmentKeepsMainOnTheLargestBlockAndHeldSegmentsHeld)
{
    // A B | C | D: main (2), a held one, a plain one.
    const QStringList slots { A, B, C, "D" };
    // Only C and D have a stored segment. A and B are in main without an entry, and the result
    // must write main out for them.
    const QStringList groups { "main", "main", "drop:X", "P" };
    const std::set<int> cuts { 2, 3 };
    const QMap<QString, QString> stored { { C, "drop:X" }, { "D", "P" } };
    // The whole block of the key's slot changes places with its neighbour: A B steps past C, and D
    // stays last.
    const std::optional<DockSegments::Moved> right = DockSegments::moveSegment(slots, groups, cuts, stored, A, 1);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->order, (QStringList { C, A, B, "D" }));
    // Main goes to the block with the most slots, here two against one and one, wherever that
    // block now stands.
    EXPECT_EQ(right->segments.value(A), "main");
    EXPECT_EQ(right->segments.value(B), "main");
    EXPECT_TRUE(right->segments.value(C).startsWith("drop:"));
    // Segments get new names after a move. A held one keeps its prefix, so it is still recognised
    // as held, and a plain one becomes a bare UUID, which is 36 characters long with its hyphens.
    EXPECT_NE(right->segments.value(C), "drop:X");
    EXPECT_NE(right->segments.value("D"), "P");
    EXPECT_FALSE(right->segments.value("D").startsWith("drop:"));
    EXPECT_EQ(right->segments.value("D").size(), 36) << "a fresh UUID";

    EXPECT_FALSE(DockSegments::moveSegment(slots, groups, cuts, stored, A, -1)) << "the first has no left";
    EXPECT_FALSE(DockSegments::moveSegment(slots, groups, cuts, stored, "D", 1)) << "the last has no right";
    // A key that is not on the strip moves nothing.
    EXPECT_FALSE(DockSegments::moveSegment(slots, groups, cuts, stored, "E", 1));

    // The slot goes to the end of its own segment, so that a single new cut before it can split it
    // off; the other segments keep their order.
    EXPECT_EQ(DockSegments::separated(slots, cuts, A), (QStringList { B, A, C, "D" }));
    // Each range excludes its end. The slot count closes the last one, for which there is no cut.
    EXPECT_EQ(DockSegments::ranges(cuts, 4), (QList<DockSegments::Range> { { 0, 2 }, { 2, 3 }, { 3, 4 } }));
}

TEST(DockSegmentsTest, TheHoldsReachBesideTheDock)
{
    using End = DockSegmentHold::End;
    // The dock is 52 high, so twice its height and the least reach are both 104: 396 to 500 on the
    // left, 900 to 1004 on the right. The height 866 used below is the dock's middle.
    const QRectF screen(0, 0, 1440, 900);
    const QRectF dock(500, 840, 400, 52); // reach max(104, 104)
    struct Case {
        QPointF point;
        std::optional<End> end;
    };
    // The reach itself still counts, 396 and 1004. The dock's left edge belongs to the dock, while
    // its right edge already belongs to the right end. Upwards the limit is 26 above the top: 840
    // - 26 = 814.
    const Case cases[] = {
        { { 400, 866 }, End::left }, // 100 left
        { { 390, 866 }, std::nullopt }, // 110 left
        { { 396, 866 }, End::left }, // at the reach
        { { 500, 866 }, std::nullopt }, // on the dock
        { { 900, 866 }, End::right }, { { 1004, 866 }, End::right }, { { 1005, 866 }, std::nullopt },
        { { 400, 814 }, End::left }, // 26 above the dock's top
        { { 400, 813 }, std::nullopt }, { { -10, 866 }, std::nullopt }, // off the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockSegmentHold::endAt(c.point, dock, screen), c.end) << c.point.x() << "," << c.point.y();
    // A taller dock reaches twice its height.
    EXPECT_EQ(DockSegmentHold::endAt({ 370, 860 }, QRectF(500, 820, 400, 70), screen), End::left);

    // Beside the dock, bottom to bottom; at the screen's edge 2 inside and 6 above.
    EXPECT_EQ(DockSegmentHold::frame(End::right, dock, screen, 60, 52), QRectF(906, 840, 72, 52));
    // The frame is 12 wider than the slot and 6 away from the dock: 500 - 6 - 72 = 422.
    EXPECT_EQ(DockSegmentHold::frame(End::left, dock, screen, 60, 52), QRectF(422, 840, 72, 52));
    // Beside this dock it would start at 10 - 6 - 72 = -68, off the screen. It moves to 2 inside
    // the edge and above the dock instead, at 840 - 6 - 52 = 782.
    EXPECT_EQ(DockSegmentHold::frame(End::left, QRectF(10, 840, 400, 52), screen, 60, 52), QRectF(2, 782, 72, 52));
}

// The strip as the controller builds it, with three running applications.
class DockDragStripTest : public ::testing::Test {
protected:
    // Applications and preferences are in place before the controller starts, so the first strip
    // it builds already shows them.
    void SetUp() override
    {
        // The bundle path is what becomes the slot's key; it must stay the same text that app()
        // builds.
        for (int i = 0; i < 3; ++i) {
            RunningApp app;
            app.pid = 700 + i;
            app.name = QStringLiteral("App %1").arg(i);
            app.bundleId = QStringLiteral("local.test.app%1").arg(i);
            app.bundlePath = QStringLiteral("/Applications/App %1.app").arg(i);
            simWorkspace().addApp(app);
        }
        DockPrefs::shelfLook.set(QStringLiteral("Segmented"));
        // No tools: the applications are the first slots.
        DockPrefs::dockTools.set({});
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        // strip() takes the first entry without a check, so the test may not go on without one.
        ASSERT_FALSE(shelf.strips.isEmpty());
    }
    void TearDown() override { shelf.stop(); }
    // Looked up at every call, so a test that changes the look does not hold on to an earlier
    // strip.
    ShelfStrip& strip() { return *shelf.strips.first(); }
    QString app(int i) { return QStringLiteral("/Applications/App %1.app").arg(i); }
    // A point on the dock's middle height, the given distance left of its panel.
    QPointF leftOfDock(double by)
    {
        const QRect dock = strip().dockPanel()->geometry();
        return QPointF(dock.left() - by, dock.center().y());
    }

    // Declared before the controller and so destroyed after it.
    TestEnv env;
    ShelfController shelf;
};

TEST_F(DockDragStripTest, ReleasingBesideTheDockCountsOnlyAfterFiveSeconds)
{
    const QStringList before = strip().slots;
    ASSERT_EQ(before.mid(0, 3), (QStringList { app(0), app(1), app(2) }));
    struct Case {
        double held;
        bool moves;
    };
    // The short hold must come first: it has to leave the slots and the stored order untouched,
    // and the long one starts from that state.
    for (const Case& c : { Case { 4.9, false }, Case { 5, true } }) {
        SCOPED_TRACE(c.held);
        strip().beginGhost(QPixmap(), app(2));
        strip().moveGhost(leftOfDock(100));
        ASSERT_TRUE(strip().segmentHold());
        ASSERT_TRUE(strip().holdWindow());
        EXPECT_EQ(strip().ghost()->windowOpacity(), 0) << "the hold window shows the item";
        // The hold runs on the test's clock, so the five seconds pass without waiting. It is not
        // ready at 4.9 and is ready at exactly 5.
        env.clock().advance(c.held);
        EXPECT_EQ(strip().segmentHold()->ready, c.moves);
        // True means that the drop is dealt with and the tile must not place it as well. That also
        // holds for a release that came too early, which otherwise would land as an ordinary drop.
        EXPECT_TRUE(strip().finishBottomDrag(leftOfDock(100))) << "the hold takes the drop either way";
        EXPECT_FALSE(strip().ghost());
        EXPECT_FALSE(strip().holdWindow());
        if (!c.moves) {
            EXPECT_EQ(strip().slots, before);
            // Not even an unchanged order may be written.
            EXPECT_FALSE(DockPrefs::shelfOrder.present());
            continue;
        }
        EXPECT_EQ(strip().slots.first(), app(2));
        const QString segment = DockPrefs::shelfSegments.value().value(app(2));
        EXPECT_TRUE(segment.startsWith("drop:")) << segment.toStdString();
        EXPECT_EQ(strip().sections.groups.count(segment), 1) << "a segment of that slot alone";
        EXPECT_EQ(DockPrefs::shelfOrder.value().first(), app(2));
        EXPECT_TRUE(DockPrefs::shelfPins.value().contains(app(2))) << "dropped into a held segment";
    }
    // Beyond the reach: no hold, and the drop is left to the tile.
    const double reach = std::max(2.0 * strip().dockPanel()->height(), 104.0);
    // The hold follows the pointer: it appears within the reach and is given up again beyond it
    // during the same drag. The distances keep a few points from the limit on either side.
    strip().beginGhost(QPixmap(), app(0));
    strip().moveGhost(leftOfDock(reach - 4));
    EXPECT_TRUE(strip().segmentHold());
    strip().moveGhost(leftOfDock(reach + 6));
    EXPECT_FALSE(strip().segmentHold());
    // Without the hold window the ghost has to show the item itself again.
    EXPECT_NEAR(strip().ghost()->windowOpacity(), 0.48, 0.01);
    EXPECT_FALSE(strip().finishBottomDrag(leftOfDock(reach + 6)));
}

TEST_F(DockDragStripTest, NoHoldAndNoSegmentsInTheClassicLook)
{
    // The look changes on a running controller. The point is the same that started a hold in the
    // segmented look.
    shelf.setLook(DockLook::classic);
    strip().beginGhost(QPixmap(), app(2));
    strip().moveGhost(leftOfDock(100));
    EXPECT_FALSE(strip().segmentHold());
    EXPECT_FALSE(strip().finishBottomDrag(leftOfDock(100)));
    QMenu menu;
    strip().segmentMenu(&menu, app(0));
    // Not even a separator may be left in a menu that gets no entries.
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(DockDragStripTest, TheSegmentMenuMovesASegment)
{
    // App 0 gets a segment of its own at the end of main: main then holds
    // App 1, App 2, and the new segment follows.
    QMenu menu;
    strip().segmentMenu(&menu, app(0));
    QAction* own = nullptr;
    // Entries are found by their text, so a reworded label fails at the assertion below.
    for (QAction* action : menu.actions())
        if (action->text() == "Eigenes Segment erstellen")
            own = action;
    ASSERT_TRUE(own);
    EXPECT_EQ(own->toolTip(), "Mit Strg ziehen, um das ganze Segment zu verschieben.");
    // The entries come first in a larger menu and close with a separator to part them from what
    // follows.
    EXPECT_TRUE(menu.actions().last()->isSeparator());
    own->trigger();
    const int at = int(strip().slots.indexOf(app(0)));
    EXPECT_EQ(strip().slots.mid(0, 3), (QStringList { app(1), app(2), app(0) }));
    // The slot's own index is a cut, which means that a segment starts with it.
    EXPECT_TRUE(strip().sections.cuts.count(at));

    // A new menu, since the entries depend on where the slot stands: now alone in a segment with a
    // neighbour on its left.
    QMenu second;
    strip().segmentMenu(&second, app(0));
    QAction* left = nullptr;
    for (QAction* action : second.actions())
        if (action->text() == "Segment nach links")
            left = action;
    ASSERT_TRUE(left);
    left->trigger();
    EXPECT_EQ(strip().slots.mid(0, 3), (QStringList { app(0), app(1), app(2) }));
    // App 0 now stands first, but main stays with the larger block and does not go to whichever
    // segment leads.
    EXPECT_EQ(DockPrefs::shelfSegments.value().value(app(1)), "main");
    EXPECT_NE(DockPrefs::shelfSegments.value().value(app(0)), "main");
}

TEST_F(DockDragStripTest, APressTurnsIntoADragBeyondFivePointsAndDropsWhereTheGapShowed)
{
    auto* first = qobject_cast<ShelfTile*>(strip().tile(app(0)));
    ASSERT_TRUE(first);
    QWidget* panel = strip().dockPanel();
    const QPoint at = first->rect().center();
    // Builds events as Qt delivers them: a move names no button but lists those held down, and a
    // release names the left button with none left down. Each event is handled before the call
    // returns.
    auto send = [](QWidget* to, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, to->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(to, &event);
    };
    send(first, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The distance is measured straight, not per axis: 3 and 4 make exactly 5, which must not
    // start a drag, while the 6 sent next does.
    send(first, QEvent::MouseMove, at + QPointF(3, 4), Qt::LeftButton); // exactly 5
    EXPECT_FALSE(first->dragging);
    EXPECT_FALSE(strip().ghost()) << "5 points is still a click";
    send(first, QEvent::MouseMove, at + QPointF(6, 0), Qt::LeftButton);
    EXPECT_TRUE(first->dragging);
    ASSERT_TRUE(strip().ghost());
    EXPECT_TRUE(strip().dragActive);

    // Right of App 2's centre: the gap opens between App 2 and the downloads.
    const double edge = strip().slotEdges.at(2);
    // Includes a segment gap if one follows the slot. Three quarters of it is right of the centre
    // either way: 45 of 60, or 58.5 of 78 where the centre is at 30.
    const double step = strip().slotEdges.at(3) - edge;
    const QPointF target(edge + step * 0.75, panel->height() / 2.0);
    // The pressed tile gets all further moves, even with the pointer over another slot, so the
    // target is converted to that tile's coordinates.
    const QPointF local = first->mapFrom(panel, target.toPoint());
    QWidget* third = strip().tile(app(2));
    // Read before the move, since the preview shifts the tile itself.
    const int thirdX = third->x();
    send(first, QEvent::MouseMove, local, Qt::LeftButton);
    // The gap is counted with the dragged slot still in the row: before slot 3, which becomes the
    // third place once App 0 has left the first.
    EXPECT_EQ(strip().previewGap, 3);
    EXPECT_LT(third->x(), thirdX) << "the slot before the gap gives way to the left";
    send(first, QEvent::MouseButtonRelease, local, Qt::NoButton);

    EXPECT_FALSE(strip().ghost());
    EXPECT_FALSE(strip().dragActive);
    EXPECT_EQ(strip().slots.mid(0, 3), (QStringList { app(1), app(2), app(0) }));
    // The drop changes the strip and the stored order alike, so the new order survives a restart.
    EXPECT_EQ(DockPrefs::shelfOrder.value().mid(0, 3), (QStringList { app(1), app(2), app(0) }));
    EXPECT_FALSE(DockPrefs::shelfPins.value().contains(app(0))) << "into main: only the order";
}

TEST_F(DockDragStripTest, AnOrderOverTwoHundredKeysIsCut)
{
    QStringList many;
    // None of these keys is on the strip, so they can only be carried over from the stored order.
    for (int i = 0; i < 230; ++i)
        many.append(QStringLiteral("/Applications/Old %1.app").arg(i));
    DockPrefs::shelfOrder.set(many);
    strip().applyOrder({ app(2), app(1), app(0) }, std::nullopt, std::nullopt, false);
    const QStringList stored = DockPrefs::shelfOrder.value();
    // Three given keys and 230 old ones make 233. The cut takes the last 33, so the strip's own
    // slots, which stand in front, are never lost.
    EXPECT_EQ(stored.size(), 200);
    EXPECT_EQ(stored.mid(0, 4), (QStringList { app(2), app(1), app(0), many.first() }));
}

} // namespace

namespace {

TEST(ShelfTileMarksTest, TheWindowBadgeAndTheRunningDot)
{
    // The badge ends at the tile's right edge: 17 wide for one digit, so it starts at 60 - 17 =
    // 43, and 23 wide from 10 on, so at 37. No window and one window show none. The dot is 4 wide
    // and centred, (60 - 4) / 2 = 28; on the 61 wide tile the half point is dropped, which gives
    // 28 again.
    const QSizeF tile(60, 64);
    EXPECT_TRUE(ShelfTileMarks::badge(0, tile).isNull());
    EXPECT_TRUE(ShelfTileMarks::badge(1, tile).isNull());
    EXPECT_EQ(ShelfTileMarks::badge(2, tile), QRectF(43, 4, 17, 16));
    EXPECT_EQ(ShelfTileMarks::badge(9, tile), QRectF(43, 4, 17, 16));
    EXPECT_EQ(ShelfTileMarks::badge(10, tile), QRectF(37, 4, 23, 16));
    // 64 high with a 52 icon: 6 below the icon, the dot 1 above the bottom.
    EXPECT_EQ(ShelfTileMarks::dot(tile, 52), QRectF(28, 59, 4, 4));
    // 80 high with a 52 icon: 14 below it, the dot 5 above the bottom.
    EXPECT_EQ(ShelfTileMarks::dot(QSizeF(61, 80), 52), QRectF(28, 71, 4, 4));
}

} // namespace
