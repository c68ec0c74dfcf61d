// The strip as the controller builds it over the sim workspace and screens: its
// views, their places in each look, the glass islands, the search field, the
// auto-hide edge, the divider's resize with the pointer, and the width plan.
#include "dock/DockGlassFace.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/PointerViews.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/WidgetPlan.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };

class DockStripTest : public ::testing::Test {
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
    }
    void TearDown() override { shelf.stop(); }

    ShelfStrip& strip(int index = 0) { return *shelf.strips.at(index); }
    DockIslands& islands(int index = 0) { return *strip(index).islands(); }
    // A view's frame in the strip's coordinates (origin lower left).
    QRectF stripFrame(const QWidget* view)
    {
        const QRectF r = QRectF(view->geometry());
        return QRectF(r.x(), strip().panel->height() - r.y() - r.height(), r.width(), r.height());
    }

    TestEnv env;
    ShelfController shelf;
};

TEST_F(DockStripTest, TheClassicLookWithItsTilesButtonsDividerAndOnePlate)
{
    DockPrefs::shelfLook.set(QStringLiteral("Classic Dock"));
    shelf.start(style);
    ASSERT_EQ(shelf.strips.size(), 1);
    ShelfStrip& s = strip();
    // The chat tool (the one tool kept by default that is there without its
    // plug-in) first, then the applications and the two buttons.
    EXPECT_EQ(s.slots.size(), 6);
    EXPECT_EQ(s.slots.first(), "tool:chat");
    EXPECT_EQ(s.slots.mid(4), (QStringList { SlotKey::downloads, SlotKey::trash }));
    EXPECT_EQ(s.tiles.size(), 3);
    ASSERT_EQ(s.toolTiles.size(), 1);
    EXPECT_EQ(s.tile("tool:chat"), static_cast<QWidget*>(s.toolTiles.first().data()));
    ASSERT_TRUE(s.downloadsButton && s.trashButton);
    EXPECT_EQ(s.sections.divider, 3);
    EXPECT_EQ(s.sections.cuts, (std::set<int> { 4 }));

    // 52-point tiles on 54-point steps in a 60-point strip, 6 points above the
    // bottom edge, centred.
    ASSERT_TRUE(s.layout);
    EXPECT_EQ(s.layout->icon, 52);
    EXPECT_EQ(s.layout->height, 60);
    const QRect frame = s.panel->geometry();
    EXPECT_EQ(frame.bottom() + 1, 900 - 6);
    EXPECT_LE(std::abs(frame.center().x() - 720), 1);
    EXPECT_TRUE(s.panel->isVisible());

    // The divider fills the 12-point gap before the downloads button, which sits
    // right after it.
    ASSERT_TRUE(s.divider);
    EXPECT_EQ(s.divider->width(), 12);
    EXPECT_TRUE(s.divider->drawsLine());
    EXPECT_EQ(s.divider->geometry().right() + 1 + 1, s.downloadsButton->geometry().x())
        << "(54 − 52) / 2 inside the downloads slot";
    // The tiles follow one another a step apart from startX.
    EXPECT_EQ(s.toolTiles.first()->x(), int(s.startX));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.tiles.at(k)->x(), int(s.startX + 54 * (k + 1)));
    ASSERT_EQ(islands().surfaces.size(), 1);
    EXPECT_EQ(islands().surfaces.at(0)->geometry(), islands().rect()) << "one plate behind everything";
}

TEST_F(DockStripTest, EachLookPlacesThePanelAndItsIslands)
{
    struct Case {
        const char* look;
        int surfaces;
        bool fullWidth;
        double radius;
    };
    // Segmented: the applications, the downloads, the trash, and the search field.
    const Case cases[] = {
        { "Classic Dock", 1, false, 42 * 0.26 + 9 },
        { "Segmented", 4, false, 42 * 0.26 + 9 },
        { "Taskbar", 1, true, 0 },
    };
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        DockPrefs::shelfLook.set(QString::fromUtf8(c.look));
        shelf.start(style);
        ShelfStrip& s = strip();
        EXPECT_EQ(islands().surfaces.size(), c.surfaces);
        const QRect frame = s.panel->geometry();
        if (c.fullWidth) {
            EXPECT_EQ(frame, QRect(0, 900 - 60, 1440, 60));
        } else {
            EXPECT_LT(frame.width(), 1440);
            EXPECT_EQ(frame.bottom() + 1, 894);
        }
        for (const auto& face : std::as_const(islands().surfaces))
            EXPECT_DOUBLE_EQ(face->radius(), std::min(face->width() / 2.0, c.radius));
        const QString name = QString::fromUtf8(c.look).remove(QLatin1Char(' '));
        EXPECT_TRUE(s.panel->grab().save(folder + "/DockStripTest." + name + ".png"));
        shelf.stop();
    }
}

TEST_F(DockStripTest, TheSearchFieldCollapsedAndPinnedOpen)
{
    shelf.start(style);
    {
        ShelfStrip& s = strip();
        EXPECT_FALSE(s.field) << "collapsed: the plate with its glyph only";
        ASSERT_TRUE(s.searchHit && s.searchPlate && s.searchGlyph);
        EXPECT_EQ(s.searchHit->accessibleName(), QStringLiteral("Delvane-Suche öffnen"));
        EXPECT_EQ(s.searchFrame.width(), 42);
        // The glyph is centred in the square plate.
        EXPECT_EQ(s.searchGlyph->geometry(), QRect(9, 9, 24, 24));
        EXPECT_EQ(s.anchorRect(std::nullopt), s.anchorRect(QStringLiteral("/nicht/im/Dock.app")));
        EXPECT_EQ(
            s.anchorRect(std::nullopt).toRect(), s.searchPlate->geometry().translated(s.panel->geometry().topLeft()));
    }
    shelf.stop();
    DockPrefs::shelfSearchPinned.set(true);
    shelf.start(style);
    ShelfStrip& s = strip();
    ASSERT_TRUE(s.field);
    EXPECT_EQ(s.field->placeholderText(), QStringLiteral("Suchen oder /Befehl"));
    EXPECT_EQ(s.searchFrame.width(), 283) << "floor(52 × 5.45)";
    EXPECT_TRUE(s.field->isVisible());
    const QRect plate = s.searchPlate->geometry();
    EXPECT_TRUE(plate.contains(s.field->geometry())) << "the field lies inside the plate";
    EXPECT_GT(s.field->x(), plate.x() + s.searchGlyph->geometry().right()) << "right of the glyph";
    ASSERT_FALSE(s.tiles.isEmpty());
    EXPECT_GT(s.tiles.first()->x(), plate.right()) << "the search on the left of the slots";
    EXPECT_EQ(s.field->font().pixelSize(), 12);

    // On the right of the slots.
    shelf.stop();
    DockPrefs::shelfRight.set(true);
    shelf.start(style);
    EXPECT_GT(strip().searchPlate->x(), strip().trashButton->geometry().right());
}

TEST_F(DockStripTest, AnAutoHidingDockShowsOnlyItsEdge)
{
    DockPrefs::shelfHide.set(true);
    shelf.start(style);
    ShelfStrip& s = strip();
    EXPECT_FALSE(s.panel->isVisible());
    ASSERT_TRUE(s.edgePanel()->isVisible());
    EXPECT_EQ(s.edgePanel()->geometry(), QRect(s.panel->x(), 900 - 7, s.panel->width(), 7));
    // The pointer reaching the edge brings the dock.
    auto* area = s.edgePanel()->findChild<PointerView*>();
    ASSERT_TRUE(area);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(s.panel->x() + 3, 897));
    QCoreApplication::sendEvent(area, &enter);
    EXPECT_TRUE(s.panel->isVisible());
}

TEST_F(DockStripTest, DraggingTheDividerResizesEveryStripAndStoresTheLastSize)
{
    simScreens().setScreens({ ScreenInfo { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) },
        ScreenInfo { "B", QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) } });
    DockPrefs::shelfAll.set(true);
    DockPrefs::shelfLook.set(QStringLiteral("Classic Dock"));
    struct Case {
        int dy; // pointer movement, downward positive
        std::optional<double> stored;
    };
    const Case cases[] = { { -100, 96 }, { 400, 32 }, { 0, std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        DockPrefs::shelfSize.remove();
        shelf.start(style);
        ASSERT_EQ(shelf.strips.size(), 2);
        ShelfStrip& s = strip();
        QWidget* line = s.divider;
        ASSERT_TRUE(line);
        const QPoint at = line->rect().center();
        QTest::mousePress(line, Qt::LeftButton, {}, at);
        if (c.dy != 0) {
            // Part of the way first: both strips follow each whole size on the way.
            const int part = c.dy > 0 ? 10 : -10;
            QMouseEvent half(QEvent::MouseMove, QPointF(at), QPointF(line->mapToGlobal(at) + QPoint(0, part)),
                Qt::NoButton, Qt::LeftButton, {});
            ASSERT_TRUE(QWidget::mouseGrabber());
            QApplication::sendEvent(QWidget::mouseGrabber(), &half);
            EXPECT_EQ(strip(1).layout->icon, 52 - part);
            EXPECT_EQ(shelf.liveSize, 52 - part);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(line->mapToGlobal(at) + QPoint(0, c.dy)),
                Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(QWidget::mouseGrabber(), &move);
        }
        QWidget* grabber = QWidget::mouseGrabber();
        ASSERT_EQ(grabber, s.dockPanel()) << "the panel holds the pointer";
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPointF(at), QPointF(line->mapToGlobal(at)), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(grabber, &release);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_FALSE(shelf.liveSize);
        EXPECT_FALSE(s.busy);
        if (c.stored)
            EXPECT_EQ(DockPrefs::shelfSize.value(), *c.stored);
        else
            EXPECT_FALSE(DockPrefs::shelfSize.present()) << "a click stores nothing";
        shelf.stop();
    }
}

TEST_F(DockStripTest, DestroyingTakesTheStripOffTheScreen)
{
    shelf.start(style);
    QPointer<QWidget> panel = strip().panel;
    shelf.rebuild();
    ASSERT_EQ(shelf.strips.size(), 1);
    EXPECT_NE(strip().panel, panel);
    drainEvents();
    EXPECT_TRUE(!panel || !panel->isVisible());
}

TEST(WidgetPlanTest, TileSizesAndTheSearchWidth)
{
    struct Case {
        double size;
        double space;
        bool collapsed;
        double tile;
        double search;
    };
    const Case cases[] = {
        { 20, 1904, false, 32, 192 }, // at least 32; the search at least 192
        { 120, 1904, false, 96, 300 }, // at most 96; the search at most 300
        { 52, 1904, false, 52, 283 }, { 52, 1904, true, 52, 42 }, // collapsed: one glyph wide
        { 52, 400, false, 14, 242 }, // the field keeps its room, the tiles shrink
        { 52, 300, false, 28, 23 }, // too narrow for a field: a button one slot's share
    };
    const QStringList slots { "/A.app", "/B.app", "/C.app", "/D.app", "/E.app", "/F.app" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.space);
        const WidgetPlan plan = WidgetPlan::make(slots, {}, c.space, c.size, 2, std::nullopt, c.collapsed, 2);
        EXPECT_EQ(plan.layout.icon, c.tile);
        EXPECT_EQ(plan.layout.step, c.tile + 2);
        EXPECT_EQ(plan.layout.height, c.tile + 8);
        EXPECT_EQ(plan.layout.search, c.search);
        EXPECT_TRUE(plan.widths.isEmpty());
        EXPECT_EQ(plan.extra(), 0);
    }
}

TEST(WidgetPlanTest, ThreeWidgetsInRoomForTwo)
{
    const QStringList slots { "/A.app", "/Clock.app", "tool:quarn" };
    // The widgets' room (304.4 of 534 points) shrinks the tiles to 47; 310 points
    // are left, so two widgets fit: a card of 155 (round(47 × 3.1) raised to 155)
    // and the clock at 102 (round(155 × 0.66)); the agent gets none.
    const WidgetPlan plan = WidgetPlan::make(slots, slots, 534, 52, 2, std::nullopt, true, 0);
    EXPECT_EQ(plan.layout.icon, 47);
    EXPECT_EQ(plan.widths.value("/A.app"), 155);
    EXPECT_EQ(plan.widths.value("/Clock.app"), 102);
    EXPECT_FALSE(plan.widths.contains("tool:quarn"));
    EXPECT_EQ(plan.extra(), 257);
}

TEST(PointerViewsTest, AnIconOnTheApplicationCanvasAndATapInsideOnly)
{
    RetinaIcon icon;
    icon.resize(64, 64);
    icon.usesAppCanvas = true;
    const QRectF target = icon.target();
    EXPECT_NEAR(target.width(), 78.77, 0.01);
    EXPECT_EQ(target.center(), QRectF(0, 0, 64, 64).center());

    TapView view;
    view.resize(40, 40);
    int taps = 0;
    view.tap = [&taps] { ++taps; };
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(taps, 1) << "released outside";
}

} // namespace
