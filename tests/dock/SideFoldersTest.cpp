// Slots at the screen sides: the cells' measures, where groups go, the insertion
// into a group with its parting, and the controller's moves with their rollback,
// over the sim workspace and screens.
#include "base/XdgFolders.h"
#include "dock/DockDownloads.h"
#include "dock/DockGlassFace.h"
#include "dock/DockGroups.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockSegmentDrag.h"
#include "dock/DockStack.h"
#include "dock/DockSurface.h"
#include "dock/FolderAnchor.h"
#include "dock/FolderMove.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SideFolderPlan.h"
#include "dock/SideInsertion.h"
#include "dock/SlotKey.h"
#include "dock/WidgetSource.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
const QString app0 = QStringLiteral("/Applications/App 0.app");
const QString app1 = QStringLiteral("/Applications/App 1.app");
const QString app2 = QStringLiteral("/Applications/App 2.app");

TEST(SideFolderLayout, CellAndStepFollowTheTileSizeAndSpacing)
{
    struct Case {
        double size, spacing;
        double icon, step, height;
    };
    const Case cases[] = {
        { 52, 8, 52, 60, 66 }, // the ordinary case: cell = T, step = T + s
        { 52, 2, 52, 54, 60 }, { 20, 4, 32, 36, 42 }, // below the smallest tile size
        { 52.5, 0, 53, 53, 59 }, // rounded half away from zero
        { 200, 10, 96, 106, 112 }, // above the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.spacing);
        const StripLayout l = SideFolderPlan::layout(c.size, c.spacing);
        EXPECT_EQ(l.icon, c.icon);
        EXPECT_EQ(l.step, c.step);
        EXPECT_EQ(l.height, c.height);
    }
}

ScreenInfo screen(const QString& name, const QRectF& frame)
{
    return { name, frame, frame.adjusted(0, 25, 0, 0) };
}

FolderAnchor anchor(
    const QString& screen, bool right, double height, std::optional<QString> segment = {}, std::optional<int> rank = {})
{
    FolderAnchor a;
    a.screen = screen;
    a.right = right;
    a.height = height;
    a.segment = segment;
    a.rank = rank;
    return a;
}

TEST(SideFolderArrange, GroupsRanksScreensAndRoom)
{
    const StripLayout l = SideFolderPlan::layout(52, 8); // cell 66, step 60
    const QList<ScreenInfo> two { screen("A", QRectF(0, 0, 1440, 900)), screen("B", QRectF(1440, 0, 1280, 800)) };
    const QStringList displays { "A", "B" };

    // Two lone folders at one place: the first in slot order takes it, the second
    // goes just below, 6 points apart.
    {
        const QMap<QString, FolderAnchor> anchors { { app1, anchor("A", false, 0.5) },
            { app0, anchor("A", false, 0.5) } };
        const auto plan = SideFolderPlan::arrange({ app0, app1, app2 }, anchors, two, displays, two.first(), l);
        ASSERT_EQ(plan.groups.size(), 2);
        EXPECT_EQ(plan.groups.at(0).keys, QStringList { app0 });
        EXPECT_EQ(plan.groups.at(0).frame, QRectF(7, 429, 66, 66)); // 25 + 875 × 0.5 − 33, rounded
        EXPECT_EQ(plan.groups.at(1).frame, QRectF(7, 429 + 66 + 6, 66, 66));
        EXPECT_EQ(plan.keys, (QSet<QString> { app0, app1 }));
    }
    // A group of three with ranks 2, none and 0 reads rank 0, rank 2, the unranked;
    // its panel is 66 + 2 × 60 long on the right edge of the second screen.
    {
        const QMap<QString, FolderAnchor> anchors { { app0, anchor("B", true, 1, "G", 2) },
            { app1, anchor("B", true, 1, "G") }, { app2, anchor("B", true, 1, "G", 0) } };
        const auto plan = SideFolderPlan::arrange({ app0, app1, app2 }, anchors, two, displays, two.first(), l);
        ASSERT_EQ(plan.groups.size(), 1);
        EXPECT_EQ(plan.groups.at(0).keys, (QStringList { app2, app0, app1 }));
        EXPECT_EQ(plan.groups.at(0).screen, 1);
        EXPECT_EQ(plan.groups.at(0).frame, QRectF(1440 + 1280 - 7 - 66, 25 + 7, 66, 186));
        // The display unplugged: the first screen, at the same relative height.
        const auto alone
            = SideFolderPlan::arrange({ app0, app1, app2 }, anchors, { two.first() }, { "A" }, two.first(), l);
        ASSERT_EQ(alone.groups.size(), 1);
        EXPECT_EQ(alone.groups.at(0).screen, 0);
        EXPECT_EQ(alone.groups.at(0).frame, QRectF(1440 - 7 - 66, 25 + 7, 66, 186));
    }
    // Anchors of slots the strip does not show are ignored; a group without room
    // stays in the dock.
    {
        const QList<ScreenInfo> flat { screen("A", QRectF(0, 0, 1440, 100)) };
        const QMap<QString, FolderAnchor> anchors { { app0, anchor("A", false, 0.5, "G") },
            { app1, anchor("A", false, 0.5, "G") }, { "/gone.app", anchor("A", true, 0.5) } };
        const auto plan = SideFolderPlan::arrange({ app0, app1 }, anchors, flat, { "A" }, flat.first(), l);
        EXPECT_TRUE(plan.groups.isEmpty());
        EXPECT_TRUE(plan.keys.isEmpty());
    }
}

TEST(SideInsertionHit, ToleranceAndInsertionIndex)
{
    // One panel of three cells at the left edge (x 7…73), 66 + 2 × 60 long.
    const QRectF panel(7, 100, 66, 186);
    const QList<SideInsertion::Cell> cells { { panel, QRectF(7, 220, 66, 66) }, { panel, QRectF(7, 100, 66, 66) },
        { panel, QRectF(7, 160, 66, 66) } };
    struct Case {
        QPointF point;
        std::optional<int> index;
    };
    const Case cases[] = {
        { { 73 + 7, 150 }, 1 }, // 7 points right of the panel: still a hit
        { { 73 + 9, 150 }, std::nullopt }, // 9 points: none
        { { 7 - 7, 101 }, 0 }, // at the top, left of it
        { { 40, 100 - 2 }, 0 }, // 2 points above it
        { { 40, 100 - 4 }, std::nullopt }, { { 40, 200 }, 2 }, // between the second and the third
        { { 40, 285 }, 3 }, // below the last middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        const auto hit = SideInsertion::hit(c.point, cells);
        ASSERT_EQ(hit.has_value(), c.index.has_value());
        if (!hit)
            continue;
        EXPECT_EQ(hit->cells, (QList<int> { 1, 2, 0 })); // top to bottom
        EXPECT_EQ(hit->index, *c.index);
    }
}

// The controller with its strips on the sim screens.
class SideFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            RunningApp app;
            app.pid = 500 + i;
            app.name = QStringLiteral("App %1").arg(i);
            app.bundleId = QStringLiteral("local.test.app%1").arg(i);
            app.bundlePath = QStringLiteral("/Applications/App %1.app").arg(i);
            simWorkspace().addApp(app);
        }
        simScreens().setScreens({ main });
    }
    void TearDown() override { shelf.stop(); }

    ShelfStrip& strip(int index = 0) { return *shelf.strips.at(index); }
    QList<DockSurface*> panels() const
    {
        QList<DockSurface*> list;
        for (ShelfStrip* s : shelf.strips)
            for (const QPointer<SideFolder>& f : std::as_const(s->sideFolders))
                if (f && f->panel && !list.contains(f->panel.data()))
                    list.append(f->panel);
        return list;
    }
    void store(const QMap<QString, FolderAnchor>& anchors) { shelf.setFolderAnchors(anchors); }
    // A stored form that decodes like `anchors` but that no write produces.
    void storeSpaced(const QMap<QString, FolderAnchor>& anchors)
    {
        QByteArray spaced = FolderAnchor::encode(anchors);
        spaced.replace(",", ", ");
        ASSERT_EQ(FolderAnchor::decode(spaced), anchors);
        DockPrefs::dockFolderAnchors.set(spaced);
    }

    const ScreenInfo main = screen("Haupt", QRectF(0, 0, 1440, 900));
    TestEnv env;
    RecordingShell shell;
    InstalledShell installed { shell };
    ShelfController shelf;
};

TEST_F(SideFoldersTest, AnchoredSlotsLeaveTheStripForAPanelAtTheSide)
{
    store({ { app0, anchor("Haupt", false, 0.5, "G", 1) }, { app1, anchor("Haupt", false, 0.5, "G", 0) } });
    shelf.start(style);
    ASSERT_EQ(shelf.strips.size(), 1);
    EXPECT_FALSE(strip().slots.contains(app0));
    EXPECT_FALSE(strip().slots.contains(app1));
    EXPECT_TRUE(strip().slots.contains(app2));
    const QList<DockSurface*> shown = panels();
    ASSERT_EQ(shown.size(), 1);
    // Tile 52 and spacing 2: cells 60 points square, 54 apart.
    EXPECT_EQ(shown.first()->geometry(), QRect(7, 25 + 437 - 57, 60, 114));
    EXPECT_TRUE(shown.first()->isVisible());
    EXPECT_EQ(strip().sideFolders.value(app1)->rest, QPoint(0, 0));
    EXPECT_EQ(strip().sideFolders.value(app0)->rest, QPoint(0, 54));

    // Populating again with nothing changed at the sides keeps the same window.
    const QPointer<DockSurface> before = shown.first();
    const QPointer<SideFolder> folder = strip().sideFolders.value(app0);
    strip().populate();
    EXPECT_EQ(panels(), QList<DockSurface*> { before.data() });
    EXPECT_EQ(strip().sideFolders.value(app0), folder);

    // The classic look shows every slot in the strip and closes the panels.
    shelf.setLook(DockLook::classic);
    EXPECT_TRUE(strip().slots.contains(app0));
    EXPECT_TRUE(strip().sideFolders.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
}

TEST_F(SideFoldersTest, OnlyTheFirstScreensStripBuildsAndAMissingDisplayFallsBack)
{
    const ScreenInfo second = screen("Zweiter", QRectF(1440, 0, 1280, 800));
    simScreens().setScreens({ main, second });
    DockPrefs::shelfAll.set(true);
    store({ { app0, anchor("Zweiter", true, 0.5) } });
    shelf.start(style);
    ASSERT_EQ(shelf.strips.size(), 2);
    // Both strips leave the slot out; only the first screen's strip has its panel,
    // which stands on the second screen.
    EXPECT_FALSE(strip(0).slots.contains(app0));
    EXPECT_FALSE(strip(1).slots.contains(app0));
    EXPECT_TRUE(strip(1).sideFolders.isEmpty());
    ASSERT_EQ(panels().size(), 1);
    EXPECT_EQ(panels().first()->geometry().right() + 1, 1440 + 1280 - 7);

    // The second display goes: the folder stands on the first, anchor unchanged.
    simScreens().setScreens({ main });
    ASSERT_EQ(shelf.strips.size(), 1);
    ASSERT_EQ(panels().size(), 1);
    EXPECT_EQ(panels().first()->geometry().right() + 1, 1440 - 7);
    EXPECT_EQ(shelf.folderAnchors().value(app0).screen, "Zweiter");
}

TEST_F(SideFoldersTest, PlacingGroupsRanksAndRollsBackWithoutRoom)
{
    shelf.start(style);
    // Two keys with an anchor from a drop: one new group, no ranks.
    strip().dockAtSide({ app0, app1 }, QPointF(1430, 300));
    FolderAnchor a0 = shelf.folderAnchors().value(app0);
    const FolderAnchor a1 = shelf.folderAnchors().value(app1);
    ASSERT_TRUE(a0.segment);
    EXPECT_EQ(a0, a1);
    EXPECT_TRUE(a0.right);
    EXPECT_FALSE(a0.rank);
    EXPECT_EQ(panels().size(), 1);

    // A third slot dropped onto the group between its first and second folder:
    // index 1, ranks 0, 1, 2.
    SideFolder* top = strip().sideFolders.value(app0);
    ASSERT_TRUE(top);
    const QPointF between = top->restMiddle() + QPointF(0, 27);
    EXPECT_TRUE(shelf.moveToSide({ SlotKey::trash }, between, nullptr));
    const QMap<QString, FolderAnchor> ranked = shelf.folderAnchors();
    EXPECT_EQ(ranked.value(app0).rank, 0);
    EXPECT_EQ(ranked.value(SlotKey::trash).rank, 1);
    EXPECT_EQ(ranked.value(app1).rank, 2);
    EXPECT_EQ(ranked.value(SlotKey::trash).segment, a0.segment);
    EXPECT_FALSE(strip().slots.contains(SlotKey::trash));
    // A tool never joins the kept applications; nothing was pinned here.
    EXPECT_FALSE(DockPrefs::shelfPins.value().contains(SlotKey::trash));

    // The same slot dropped at its own place changes nothing and writes nothing.
    storeSpaced(ranked);
    const QByteArray spaced = *DockPrefs::dockFolderAnchors.stored();
    strip().populate();
    SideFolder* middle = strip().sideFolders.value(SlotKey::trash);
    ASSERT_TRUE(middle);
    EXPECT_TRUE(shelf.moveToSide({ SlotKey::trash }, middle->restMiddle(), nullptr));
    EXPECT_EQ(*DockPrefs::dockFolderAnchors.stored(), spaced);

    // An application dropped into the group is kept in the dock, once.
    SideFolder* last = strip().sideFolders.value(app1);
    ASSERT_TRUE(last);
    EXPECT_TRUE(shelf.moveToSide({ app2 }, last->restMiddle() + QPointF(0, 25), nullptr));
    EXPECT_EQ(DockPrefs::shelfPins.value().count(app2), 1);
    EXPECT_EQ(shelf.folderAnchors().value(app2).rank, 3);

    // A group too long for the edge: rolled back, and the toast says so.
    const QMap<QString, FolderAnchor> kept = shelf.folderAnchors();
    simScreens().setScreens({ screen("Haupt", QRectF(0, 0, 1440, 300)) });
    EXPECT_TRUE(shell.toasts.isEmpty());
    // 4 cells need 60 + 3 × 54 + 14 = 236 of 275 points; a fifth is too many.
    SideFolder* any = strip().sideFolders.value(app0);
    ASSERT_TRUE(any);
    EXPECT_TRUE(shelf.moveToSide({ "tool:chat" }, any->restMiddle(), nullptr));
    EXPECT_EQ(shelf.folderAnchors(), kept);
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts.first().title, "Segment");
    EXPECT_EQ(shell.toasts.first().info, "Am Rand ist zu wenig Platz. Verkleinere das Dock oder teile das Segment.");
    EXPECT_TRUE(strip().slots.contains("tool:chat"));
    EXPECT_EQ(strip().sideFolders.size(), 4);
}

// A tool folder and the downloads parked at the sides of two screens open their
// stacks beside themselves, on their own screen, with the arrow pointing at them.
TEST_F(SideFoldersTest, StacksOfSideFoldersOpenBesideThemOnTheirScreen)
{
    const ScreenInfo second = screen("Zweit", QRectF(1440, 0, 1280, 800));
    simScreens().setScreens({ main, second });
    DockGroups(QList<QStringList> { { "chat", "cmd:files" } }).save();
    store(
        { { SlotKey::tool("chat"), anchor("Haupt", false, 0.5) }, { SlotKey::downloads, anchor("Zweit", true, 0.3) } });
    shelf.start(style);
    ASSERT_FALSE(shelf.strips.isEmpty());
    QPointer<SideFolder> tools = strip().sideFolders.value(SlotKey::tool("chat"));
    QPointer<SideFolder> downloads = strip().sideFolders.value(SlotKey::downloads);
    ASSERT_TRUE(tools && downloads);

    QTest::mouseClick(tools, Qt::LeftButton, {}, tools->rect().center());
    auto* stack = qobject_cast<DockStack*>(shelf.stack.data());
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->key, "chat");
    EXPECT_EQ(stack->size(), QSize(212, 132));
    const DockPointer::Beside left
        = DockPointer::besideFrames(QSizeF(212, 132), tools->screenFrame(), main.visibleFrame);
    EXPECT_FALSE(left.sideRight);
    EXPECT_EQ(QRectF(stack->geometry()), left.popup) << "right of the folder at the left edge";
    const QList<QWidget*> arrows = DockPointer::arrows(stack);
    ASSERT_EQ(arrows.size(), 1);
    EXPECT_EQ(QRectF(arrows.first()->geometry()), left.arrow);
    EXPECT_TRUE(arrows.first()->isVisible());
    EXPECT_EQ(stack->findChildren<StackCell*>().size(), 2);
    // A second click closes it.
    QTest::mouseClick(tools, Qt::LeftButton, {}, tools->rect().center());
    EXPECT_FALSE(shelf.stack);

    // The folder's widget details open beside it too, with a visibility of their own.
    const std::optional<WidgetSource> source
        = WidgetSource(&strip(), SlotKey::tool("chat"), std::nullopt, tools->tools);
    source->details();
    stack = qobject_cast<DockStack*>(shelf.stack.data());
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->key, "widget:tool:chat");
    EXPECT_TRUE(stack->visibility) << "not the strip's: the folder is not on the strip";
    EXPECT_EQ(QRectF(stack->geometry()),
        DockPointer::besideFrames(QSizeF(332, 222), tools->screenFrame(), main.visibleFrame).popup);
    source->details();
    EXPECT_FALSE(shelf.stack) << "a second time closes them";

    const QString folder = Xdg::downloadsFolder();
    QDir().mkpath(folder);
    QFile file(folder + "/Rechnung.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QTest::mouseClick(downloads, Qt::LeftButton, {}, downloads->rect().center());
    ASSERT_TRUE(waitUntil([&] {
        auto* open = qobject_cast<DockStack*>(shelf.stack.data());
        auto* session = open ? qobject_cast<DownloadSession*>(open->content.get()) : nullptr;
        return session && session->cells.contains(folder + "/Rechnung.pdf");
    }));
    stack = qobject_cast<DockStack*>(shelf.stack.data());
    EXPECT_EQ(stack->key, "downloads");
    const DockPointer::Beside right
        = DockPointer::besideFrames(QSizeF(stack->size()), downloads->screenFrame(), second.visibleFrame);
    EXPECT_TRUE(right.sideRight);
    EXPECT_EQ(QRectF(stack->geometry()), right.popup) << "left of the folder, on the second screen";
    EXPECT_TRUE(second.frame.contains(QRectF(stack->geometry())));
    ASSERT_EQ(DockPointer::arrows(stack).size(), 1);
    EXPECT_EQ(QRectF(DockPointer::arrows(stack).first()->geometry()), right.arrow);
    shelf.closeStack();
    EXPECT_TRUE(DockPointer::arrows(stack).isEmpty()) << "the arrow goes with its stack";
}

TEST_F(SideFoldersTest, ADropOverAGroupPartsItFivePointsEachWay)
{
    store({ { app0, anchor("Haupt", false, 0.5, "G", 0) }, { app1, anchor("Haupt", false, 0.5, "G", 1) },
        { app2, anchor("Haupt", false, 0.5, "G", 2) } });
    shelf.start(style);
    SideFolder* f0 = strip().sideFolders.value(app0);
    SideFolder* f1 = strip().sideFolders.value(app1);
    SideFolder* f2 = strip().sideFolders.value(app2);
    ASSERT_TRUE(f0 && f1 && f2);
    struct Case {
        std::optional<QPointF> point;
        bool found;
        double o0, o1, o2;
    };
    const QRectF panel = QRectF(f0->panel->geometry());
    const Case cases[] = {
        { f0->restMiddle() + QPointF(0, 27), true, 5, -5, 0 }, // between the first and the second
        { panel.topLeft() + QPointF(10, 1), true, -5, 0, 0 }, // above the top folder
        { panel.bottomLeft() + QPointF(10, -1), true, 0, 0, 5 }, // below the last
        { QPointF(700, 400), false, 0, 0, 0 },
        { std::nullopt, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shelf.indicateSide(c.point), c.found);
        EXPECT_EQ(f0->offset, c.o0);
        EXPECT_EQ(f1->offset, c.o1);
        EXPECT_EQ(f2->offset, c.o2);
    }
}

TEST_F(SideFoldersTest, ThePositionItemsOfTheMenu)
{
    shelf.start(style);
    QMenu menu;
    FolderMove move(&strip(), app0);
    move.addOptions(&menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    // No anchor: no way back into the dock.
    EXPECT_EQ(texts,
        (QStringList { "Am linken Rand einrasten", "Am rechten Rand einrasten", "Rechts ziehen für freie Höhe", "—" }));
    EXPECT_FALSE(menu.actions().at(2)->isEnabled());

    // The right edge for a slot of the dock: half height on the strip's screen.
    move.selectPosition(1);
    EXPECT_EQ(shelf.folderAnchors().value(app0), anchor(FolderAnchor::display(main), true, 0.5));
    EXPECT_FALSE(strip().slots.contains(app0));

    // For a member of a group: it leaves the group and keeps its height.
    store({ { app0, anchor("Haupt", false, 0.2, "G", 0) }, { app1, anchor("Haupt", false, 0.2, "G", 1) } });
    strip().populate();
    FolderMove member(&strip(), app1);
    member.selectPosition(1);
    EXPECT_EQ(shelf.folderAnchors().value(app1), anchor("Haupt", true, 0.2));
    QMenu second;
    member.addOptions(&second);
    EXPECT_EQ(second.actions().at(2)->text(), "Zurück ins Dock");
    member.selectPosition(2);
    EXPECT_FALSE(shelf.folderAnchors().contains(app1));
    EXPECT_TRUE(strip().slots.contains(app1));
}

} // namespace

namespace {

// The islands of the strip's segments in the panel (the search field's comes first).
QList<QRect> segmentIslands(ShelfStrip& s)
{
    QList<QRect> list;
    const qsizetype first = s.searchRight ? 0 : 1;
    for (qsizetype i = 0; i < s.ranges().size(); ++i)
        list.append(s.islands()->surfaces.at(first + i)->geometry());
    return list;
}

QStringList firstKeys(ShelfStrip& s)
{
    QStringList keys;
    for (const DockSegments::Range& r : s.ranges())
        keys.append(s.slots.at(r.begin));
    return keys;
}

} // namespace

TEST_F(SideFoldersTest, AControlDragMovesAWholeSegment)
{
    DockPrefs::shelfSegments.set({ { app0, "B" }, { app1, "C" }, { app2, "C" } });
    shelf.start(style);
    ShelfStrip& s = strip();
    const QList<DockSegments::Range> ranges = s.ranges();
    ASSERT_GE(ranges.size(), 3);
    const QStringList before = firstKeys(s);
    const QList<QRect> islands = segmentIslands(s);
    QWidget* panel = s.panel;

    // Without Control a press is the tile's; with it but only 4 points of travel
    // nothing moves.
    const QPoint press = islands.at(0).center();
    QTest::mousePress(panel, Qt::LeftButton, Qt::ControlModifier, press);
    ASSERT_TRUE(s.dockPanel()->segmentDrag);
    EXPECT_TRUE(s.busy && s.dragActive);
    QTest::mouseMove(panel, press + QPoint(4, 0));
    EXPECT_EQ(s.dockPanel()->segmentDrag->destination(), 0);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::ControlModifier, press + QPoint(4, 0));
    EXPECT_FALSE(s.dockPanel()->segmentDrag);
    EXPECT_FALSE(s.busy || s.dragActive);
    EXPECT_EQ(firstKeys(s), before);

    // The first segment dragged past the middle of the third: second, third, first.
    QTest::mousePress(panel, Qt::LeftButton, Qt::ControlModifier, press);
    ASSERT_TRUE(s.dockPanel()->segmentDrag);
    const QPoint past(islands.at(2).center().x() + 3, press.y());
    QTest::mouseMove(panel, past);
    EXPECT_EQ(s.dockPanel()->segmentDrag->destination(), 2);
    // The others stepped aside by the dragged island's width and 6 points.
    EXPECT_EQ(s.islands()->surfaces.at(2)->x(), islands.at(1).x() - islands.at(0).width() - 6);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::ControlModifier, past);
    EXPECT_EQ(firstKeys(s).mid(0, 3), (QStringList { before.at(1), before.at(2), before.at(0) }));
    EXPECT_TRUE(shelf.folderAnchors().isEmpty());
}

TEST_F(SideFoldersTest, AControlDragToAScreenSidePreviewsAndMakesAGroup)
{
    DockPrefs::shelfSegments.set({ { app0, "B" }, { app1, "C" }, { app2, "C" } });
    shelf.start(style);
    ShelfStrip& s = strip();
    const QStringList order = s.slots;
    const int c = int(s.ranges().size()) > 2 ? 2 : 1;
    ASSERT_EQ(s.slots.at(s.ranges().at(c).begin), app1);
    QWidget* panel = s.panel;
    const QPoint press = segmentIslands(s).at(c).center();
    QTest::mousePress(panel, Qt::LeftButton, Qt::ControlModifier, press);
    ASSERT_TRUE(s.dockPanel()->segmentDrag);
    // Near the left edge of the screen, far above the dock: a column of two cells.
    const QPoint edge = panel->mapFromGlobal(QPoint(20, 300));
    QTest::mouseMove(panel, edge);
    DockSurface* ghost = s.dockPanel()->segmentDrag->ghost();
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->isVisible());
    EXPECT_EQ(ghost->geometry().x(), 7);
    EXPECT_EQ(ghost->height(), int(s.layout->height + s.layout->step));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::ControlModifier, edge);
    const QMap<QString, FolderAnchor> anchors = shelf.folderAnchors();
    ASSERT_TRUE(anchors.contains(app1) && anchors.contains(app2));
    EXPECT_TRUE(anchors.value(app1).segment);
    EXPECT_EQ(anchors.value(app1).segment, anchors.value(app2).segment);
    EXPECT_FALSE(anchors.value(app1).right);
    EXPECT_FALSE(strip().slots.contains(app1));
    EXPECT_EQ(panels().size(), 1);
    // The order stays as it was; "Ganzes Segment zurück ins Dock" brings both back there.
    SideFolder* folder = strip().sideFolders.value(app1);
    ASSERT_TRUE(folder);
    folder->restoreSegment(*anchors.value(app1).segment);
    EXPECT_EQ(strip().slots, order);
    EXPECT_TRUE(shelf.folderAnchors().isEmpty());
}

namespace {

// The right-button gesture on a side folder, through its panel's window as the
// window system delivers it.
class FolderMoveGestureTest : public SideFoldersTest {
protected:
    void SetUp() override
    {
        SideFoldersTest::SetUp();
        before = { { app0, anchor("Haupt", true, 0.5) } };
        store(before);
        shelf.start(style);
        folder = strip().sideFolders.value(app0);
        ASSERT_TRUE(folder);
        window = folder->panel->windowHandle();
        ASSERT_TRUE(window);
        origin = folder->panel->geometry().topLeft();
        // The buttons earlier tests left pressed in the window system's state are up.
        for (const Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton })
            if (QGuiApplication::mouseButtons().testFlag(button))
                QTest::mouseRelease(window, button, {}, QPoint(-100, -100));
        QTest::mouseMove(window, folder->rest + QPoint(30, 30));
        QTest::mousePress(window, Qt::RightButton, {}, folder->rest + QPoint(30, 30));
        ASSERT_TRUE(strip().busy && strip().dragActive);
    }
    // A screen point in the panel window's coordinates.
    QPoint at(const QPoint& screen) const { return screen - origin; }
    void expectEnded()
    {
        EXPECT_FALSE(strip().busy);
        EXPECT_FALSE(strip().dragActive);
    }

    QMap<QString, FolderAnchor> before;
    QPointer<SideFolder> folder;
    QWindow* window = nullptr;
    QPoint origin;
};

TEST_F(FolderMoveGestureTest, AFreeHeightAtTheNearerEdge)
{
    QTest::mouseMove(window, at(QPoint(300, 190)));
    EXPECT_TRUE(folder->graphicsEffect()) << "the folder fades while it moves";
    QTest::mouseMove(window, at(QPoint(300, 200)));
    QTest::mouseRelease(window, Qt::RightButton, {}, at(QPoint(300, 200)));
    const FolderAnchor now = shelf.folderAnchors().value(app0);
    EXPECT_FALSE(now.right);
    EXPECT_NEAR(now.height, (900.0 - 200) / 875, 1e-9);
    EXPECT_FALSE(now.segment);
    expectEnded();
    ASSERT_TRUE(strip().sideFolders.value(app0));
    EXPECT_EQ(strip().sideFolders.value(app0)->panel->geometry().topLeft(), QPoint(7, 170));
}

TEST_F(FolderMoveGestureTest, OverTheDockItGoesBack)
{
    const QPoint dock = strip().panel->geometry().center();
    QTest::mouseMove(window, at(dock + QPoint(0, -40)));
    QTest::mouseMove(window, at(dock));
    QTest::mouseRelease(window, Qt::RightButton, {}, at(dock));
    EXPECT_FALSE(shelf.folderAnchors().contains(app0));
    EXPECT_TRUE(strip().slots.contains(app0));
    expectEnded();
}

TEST_F(FolderMoveGestureTest, EscapeOrALostActivationChangesNothing)
{
    QTest::mouseMove(window, at(QPoint(300, 200)));
    QTest::keyClick(window, Qt::Key_Escape);
    expectEnded();
    EXPECT_EQ(shelf.folderAnchors(), before);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->graphicsEffect()) << "its alpha is back";

    // The program loses its activation in the middle of a drag: the gesture
    // ends there, and the release that follows elsewhere finds nothing to do.
    QTest::mousePress(window, Qt::RightButton, {}, folder->rest + QPoint(30, 30));
    ASSERT_TRUE(strip().busy);
    QTest::mouseMove(window, at(QPoint(300, 200)));
    // What the application receives when the window system takes its activation.
    QEvent deactivated(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivated);
    expectEnded();
    QTest::mouseRelease(window, Qt::RightButton, {}, at(QPoint(300, 200)));
    EXPECT_EQ(shelf.folderAnchors(), before);

    // A move that arrives without the right button held: its release was lost
    // with the grab.
    QTest::mousePress(window, Qt::RightButton, {}, folder->rest + QPoint(30, 30));
    ASSERT_TRUE(strip().busy);
    QTest::mouseMove(window, at(QPoint(300, 200)));
    QMouseEvent bare(QEvent::MouseMove, QPointF(at(QPoint(320, 210))), QPointF(320, 210), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &bare);
    expectEnded();
    EXPECT_EQ(shelf.folderAnchors(), before);
}

TEST_F(FolderMoveGestureTest, ARightClickOpensTheMenu)
{
    QTest::mouseRelease(window, Qt::RightButton, {}, folder->rest + QPoint(30, 30));
    expectEnded();
    QMenu* menu = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible())
            menu = m;
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(texts.mid(0, 5),
        (QStringList { "Am linken Rand einrasten", "Am rechten Rand einrasten", "Zurück ins Dock",
            "Rechts ziehen für freie Höhe", "—" }));
    EXPECT_FALSE(texts.contains("Ganzes Segment zurück ins Dock")) << "a lone folder";
    menu->close();
}

} // namespace
