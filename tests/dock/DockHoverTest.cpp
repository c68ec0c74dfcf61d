// The pointer over the dock's strips, over the sim workspace and screens: the
// hover highlight and lens with its neighbours, the window preview that resting
// on a tile opens, the leave check and the auto-hide, the click rules of a tile,
// and what the running dock watches of clicks and keys (the temporary widget).
#include "dock/DockHover.h"
#include "base/Queues.h"
#include "dock/DockLayout.h"
#include "dock/DockPointerWatch.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/HoverViews.h"
#include "dock/internal/StripViews.h"
#include "platform/Motion.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimPointerTaps.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"
#include "windows/WindowInfo.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };

// Who the dock asks for window previews, and what it asked.
class RecordingPreviews : public DockPreviews {
public:
    QStringList calls;
    QRectF shown;
    void open(const ShelfItem& item, const QRectF& anchor, bool automatic) override
    {
        calls << QStringLiteral("open %1%2").arg(item.path(), automatic ? QStringLiteral(" automatic") : QString());
        shown = QRectF(anchor.x(), anchor.y() - 200, 300, 200);
        lastAnchor = anchor;
    }
    void close() override
    {
        calls << QStringLiteral("close");
        shown = {};
    }
    QRectF frame() const override { return shown; }
    QRectF lastAnchor;
};

class DockHoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        overrideReduceMotion(false);
        for (int i = 0; i < 5; ++i) {
            RunningApp app;
            app.pid = 500 + i;
            app.name = QStringLiteral("App %1").arg(i);
            app.bundleId = QStringLiteral("local.test.app%1").arg(i);
            app.bundlePath = QStringLiteral("/Applications/App %1.app").arg(i);
            simWorkspace().addApp(app);
            // An icon of its own colour on the canvas's transparent margin.
            QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromHsv(i * 70, 200, 230));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(24, 24, 208, 208), 46, 46);
            painter.end();
            simWorkspace().setIcon(app.bundlePath, icon);
        }
        setAppShell(&shell);
        shelf.previews = previews;
    }
    void TearDown() override
    {
        shelf.stop();
        setAppShell(nullptr);
        overrideReduceMotion(std::nullopt);
    }

    ShelfStrip& strip() { return *shelf.strips.at(0); }
    ShelfTile* tile(int index)
    {
        return qobject_cast<ShelfTile*>(strip().tile(QStringLiteral("/Applications/App %1.app").arg(index)));
    }
    QPoint centre(const QWidget* view) { return view->mapToGlobal(view->rect().center()); }

    // The pointer goes to a point of the screen, as the window system reports it:
    // where the pointer is, and the move to the window under it.
    void pointTo(const QPoint& at)
    {
        QCursor::setPos(at);
        QWidget* under = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !window->testAttribute(Qt::WA_TransparentForMouseEvents)
                && window->geometry().contains(at))
                under = window;
        if (under != last_) {
            if (last_) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(last_->windowHandle(), &leave);
            }
            if (under) {
                const QPointF local = QPointF(under->mapFromGlobal(at));
                QEnterEvent enter(local, local, QPointF(at));
                QCoreApplication::sendEvent(under->windowHandle(), &enter);
            }
        }
        if (under)
            QTest::mouseMove(under->windowHandle(), under->mapFromGlobal(at));
        last_ = under;
        // What the pointer monitor sees of every move.
        simPointerTaps().send({ PointerEvent::Type::moved, QPointF(at) });
        QCoreApplication::processEvents();
    }

    TestEnv env;
    RecordingShell shell;
    ShelfController shelf;
    std::shared_ptr<RecordingPreviews> previews = std::make_shared<RecordingPreviews>();
    QPointer<QWidget> last_;
};

TEST(HoverLensTest, MagnificationSizeAndTheNeighboursShift)
{
    struct Case {
        double magnify;
        double scale;
    };
    for (const Case& c :
        { Case { 0, 1 }, Case { 80, 1 }, Case { 100, 1 }, Case { 150, 1.5 }, Case { 180, 1.8 }, Case { 250, 1.8 } }) {
        SCOPED_TRACE(c.magnify);
        EXPECT_DOUBLE_EQ(HoverLens::scale(c.magnify), c.scale);
    }
    EXPECT_EQ(HoverLens::size(HoverLens::scale(250), 50), 90);
    // Centred on the tile, growing upward from its bottom edge.
    EXPECT_EQ(HoverLens::frame(QRectF(100, 800, 50, 50), 90), QRectF(80, 760, 90, 90));

    // A lens 20 points over the glyph on slots 10 points wider than it.
    const double icon = 64;
    const double glyph = DockLayout::widgetIcon(icon);
    const double shift = HoverLens::shift(glyph + 20, icon, glyph + 10);
    EXPECT_NEAR(shift, 4, 1e-9);
    const QList<std::pair<int, double>> middle = HoverLens::offsets(3, 7, shift);
    ASSERT_EQ(middle.size(), 4);
    const QList<int> indices { middle[0].first, middle[1].first, middle[2].first, middle[3].first };
    EXPECT_EQ(indices, (QList<int> { 1, 2, 4, 5 }));
    EXPECT_NEAR(middle[0].second, -1.4, 1e-9);
    EXPECT_NEAR(middle[1].second, -4, 1e-9);
    EXPECT_NEAR(middle[2].second, 4, 1e-9);
    EXPECT_NEAR(middle[3].second, 1.4, 1e-9);
    // The first and last slots move only the neighbours there are.
    EXPECT_EQ(HoverLens::offsets(0, 7, shift).size(), 2);
    EXPECT_EQ(HoverLens::offsets(6, 7, shift).size(), 2);
    EXPECT_EQ(HoverLens::offsets(0, 1, shift).size(), 0);
    // A lens too small against the step moves nobody.
    EXPECT_LE(HoverLens::shift(glyph + 10, icon, glyph + 20), 0);
    EXPECT_TRUE(HoverLens::offsets(3, 7, HoverLens::shift(glyph + 10, icon, glyph + 20)).isEmpty());
}

TEST_F(DockHoverTest, TheLensAt250PercentIs90PointsOverA50PointTileWithItsNeighboursAside)
{
    DockPrefs::shelfMagnify.set(250);
    // 62-point slots draw their icons at 50 points.
    DockPrefs::shelfSize.set(62);
    shelf.start(style);
    ShelfStrip& s = strip();
    ASSERT_TRUE(s.layout);
    ASSERT_EQ(DockLayout::tileIcon(s.layout->icon), 50);
    ShelfTile* hovered = tile(2);
    ASSERT_TRUE(hovered);
    QList<QPoint> before;
    for (int i = 0; i < 5; ++i)
        before.append(tile(i)->pos());

    pointTo(centre(hovered));
    ASSERT_EQ(s.lens->face(), hovered->icon);
    ASSERT_TRUE(s.lens->lensShown());
    const QRect iconOnScreen(hovered->icon->mapToGlobal(QPoint(0, 0)), hovered->icon->size());
    const QRect lens = s.lens->overlay()->geometry();
    EXPECT_EQ(lens.size(), QSize(90, 90));
    EXPECT_EQ(lens.bottom(), iconOnScreen.bottom());
    EXPECT_LE(std::abs(lens.center().x() - iconOnScreen.center().x()), 1);
    EXPECT_EQ(s.lens->overlay()->level(), 3);
    EXPECT_TRUE(s.lens->overlay()->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(s.lens->overlay()->windowFlags() & Qt::WindowTransparentForInput);
    // The tile fades under its lens, which is lit.
    EXPECT_DOUBLE_EQ(DockHover::opacity(hovered->icon), DockHover::dimmed);
    auto* lensIcon = s.lens->overlay()->findChild<LensIcon*>();
    ASSERT_TRUE(lensIcon);
    EXPECT_TRUE(lensIcon->usesAppCanvas);
    EXPECT_NEAR(lensIcon->start, 50.0 / 90, 1e-9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return DockHover::brightness(lensIcon) == DockHover::highlight; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lensIcon->currentScale() == 1; }, 30000));

    // The two slots on either side move by the shift and 0.35 of it.
    const double shift = HoverLens::shift(90, s.layout->icon, s.layout->step);
    ASSERT_GT(shift, 0);
    QMap<QWidget*, double> offsets;
    for (const DockHover::Displaced& moved : s.lens->displaced())
        offsets.insert(moved.view, moved.offset);
    EXPECT_EQ(offsets.size(), 4);
    EXPECT_NEAR(offsets.value(tile(0)), -0.35 * shift, 1e-9);
    EXPECT_NEAR(offsets.value(tile(1)), -shift, 1e-9);
    EXPECT_NEAR(offsets.value(tile(3)), shift, 1e-9);
    EXPECT_NEAR(offsets.value(tile(4)), 0.35 * shift, 1e-9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(3)->x() == before[3].x() + std::lround(shift); }, 30000));
    EXPECT_EQ(tile(2)->pos(), before[2]);
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(s.lens->overlay()->grab().save(shots + "/DockHoverTest.lens.png"));

    // A click on the strip ends the lens before anything else. It goes through the
    // strip's window, as the window system delivers it (the menu follows the
    // release the right-button gesture sees there).
    QWindow* strip = hovered->window()->windowHandle();
    const QPoint at = hovered->mapTo(hovered->window(), hovered->rect().center());
    QTest::mousePress(strip, Qt::RightButton, {}, at);
    EXPECT_FALSE(s.lens->lensShown());
    EXPECT_EQ(s.lens->face(), nullptr);
    EXPECT_DOUBLE_EQ(DockHover::opacity(hovered->icon), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tile(i)->pos(), before[i]) << "the neighbours jump back";
    QTest::mouseRelease(strip, Qt::RightButton, {}, at);
    // The right button opened the tile's menu, which holds the hover off until it closes.
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu);
    menu->close();

    // The lens window is kept for the next hover.
    DockSurface* overlay = s.lens->overlay();
    pointTo(centre(tile(3)));
    EXPECT_EQ(s.lens->face(), tile(3)->icon);
    EXPECT_EQ(s.lens->overlay(), overlay);
    EXPECT_TRUE(s.lens->lensShown());
    pointTo(QPoint(700, 100));
    EXPECT_FALSE(s.lens->lensShown());
    EXPECT_EQ(s.lens->face(), nullptr);
}

TEST_F(DockHoverTest, WithoutMagnificationOrWithReducedMotionATileOnlyLightsUp)
{
    struct Case {
        std::optional<double> magnify;
        bool reduce;
    };
    for (const Case& c :
        { Case { std::nullopt, false }, Case { 100, false }, Case { 80, false }, Case { 250, true } }) {
        SCOPED_TRACE(c.magnify.value_or(-1));
        SCOPED_TRACE(c.reduce);
        if (c.magnify)
            DockPrefs::shelfMagnify.set(*c.magnify);
        else
            DockPrefs::shelfMagnify.remove();
        overrideReduceMotion(c.reduce);
        shelf.start(style);
        ShelfTile* hovered = tile(1);
        const QPoint home = tile(2)->pos();
        pointTo(centre(hovered));
        EXPECT_EQ(strip().lens->face(), hovered->icon);
        EXPECT_FALSE(strip().lens->lensShown());
        EXPECT_TRUE(strip().lens->displaced().isEmpty());
        if (c.reduce) {
            EXPECT_EQ(DockHover::brightness(hovered->icon), DockHover::highlight) << "set at once";
        }
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return DockHover::brightness(hovered->icon) == DockHover::highlight; }, 30000));
        EXPECT_EQ(tile(2)->pos(), home);
        EXPECT_DOUBLE_EQ(DockHover::opacity(hovered->icon), 1);

        pointTo(QPoint(700, 100));
        if (c.reduce) {
            EXPECT_EQ(hovered->icon->graphicsEffect(), nullptr) << "taken off at once";
        } else {
            // It fades out and loses its filter once the fade has run.
            EXPECT_NE(hovered->icon->graphicsEffect(), nullptr);
            env.clock().advance(DockHover::brightnessMs / 1000.0);
            EXPECT_EQ(hovered->icon->graphicsEffect(), nullptr);
        }
        shelf.stop();
    }
}

TEST_F(DockHoverTest, RestingOnATileOpensItsPreviewAfterTheHoverTimeWhileThePointerStays)
{
    shelf.start(style);
    // From A to B within the hover time: only B's, after B's whole time.
    pointTo(centre(tile(0)));
    env.clock().advance(0.2);
    pointTo(centre(tile(1)));
    EXPECT_EQ(strip().hovered, 1);
    env.clock().advance(0.3);
    EXPECT_TRUE(previews->calls.isEmpty());
    env.clock().advance(0.05);
    EXPECT_EQ(previews->calls, QStringList { "open /Applications/App 1.app automatic" });
    ASSERT_TRUE(shelf.preview);
    EXPECT_EQ(shelf.preview->strip, &strip());
    EXPECT_EQ(previews->lastAnchor, QRectF(QPointF(tile(1)->mapToGlobal(QPoint(0, 0))), QSizeF(tile(1)->size())));

    // Into the preview: it stays; anywhere else: it closes 0.26 s later.
    previews->calls.clear();
    pointTo(previews->shown.center().toPoint());
    env.clock().advance(0.3);
    EXPECT_TRUE(previews->calls.isEmpty());
    EXPECT_TRUE(shelf.preview);
    pointTo(QPoint(10, 10));
    // Nothing told the dock the pointer moved on; the leave check runs from the
    // strip's own leave.
    strip().exitSoon();
    env.clock().advance(0.25);
    EXPECT_TRUE(previews->calls.isEmpty());
    env.clock().advance(0.02);
    EXPECT_EQ(previews->calls, QStringList { "close" });
    EXPECT_FALSE(shelf.preview);

    // Leaving the tile before the hover time opens none.
    previews->calls.clear();
    pointTo(centre(tile(2)));
    env.clock().advance(0.2);
    pointTo(QPoint(10, 10));
    env.clock().advance(1);
    EXPECT_TRUE(previews->calls.isEmpty());
    EXPECT_FALSE(strip().hovered);
}

TEST_F(DockHoverTest, AnAutoHidingStripHidesAfterThePointerLeftAndComesBackAtTheEdge)
{
    DockPrefs::shelfHide.set(true);
    shelf.start(style);
    ShelfStrip& s = strip();
    ASSERT_FALSE(s.panel->isVisible());
    DockSurface* edge = s.edgePanel();
    ASSERT_TRUE(edge->isVisible());
    EXPECT_EQ(s.bottomZone(), QRectF(s.panel->geometry()).united(QRectF(edge->geometry())));

    // The pointer at the edge brings the strip; resting there keeps it.
    pointTo(edge->geometry().center());
    ASSERT_TRUE(s.panel->isVisible());
    env.clock().advance(1);
    EXPECT_TRUE(s.panel->isVisible());
    // Onto the strip and away: hidden 0.26 s after leaving.
    pointTo(centre(tile(0)));
    pointTo(QPoint(700, 100));
    env.clock().advance(0.25);
    EXPECT_TRUE(s.panel->isVisible());
    env.clock().advance(0.02);
    EXPECT_FALSE(s.panel->isVisible());

    // While a dock search or a voice wave shows, it stays.
    QWidget wave;
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        pointTo(edge->geometry().center());
        ASSERT_TRUE(s.panel->isVisible());
        if (keep == 0)
            shelf.inputStrip = &s;
        else
            s.voiceWave = &wave;
        pointTo(QPoint(700, 100));
        env.clock().advance(1);
        EXPECT_TRUE(s.panel->isVisible());
        shelf.inputStrip = nullptr;
        s.voiceWave = nullptr;
        s.exitSoon();
        env.clock().advance(1);
        EXPECT_FALSE(s.panel->isVisible());
    }

    // The pointer monitor shows it too when the edge's own window heard nothing.
    ASSERT_EQ(simPointerTaps().monitors(), 1);
    QCursor::setPos(edge->geometry().center());
    simPointerTaps().send({ PointerEvent::Type::moved, QPointF(edge->geometry().center()) });
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.panel->isVisible());
}

// The first matching row of the click rules applies.
TEST_F(DockHoverTest, TheClickRules)
{
    simAccessibility().setTrusted(true);
    RunningApp other;
    other.pid = 600;
    other.bundlePath = QStringLiteral("/Applications/Other.app");
    struct Row {
        const char* what;
        std::function<ShelfItem()> item;
        bool dockActive;
        QStringList calls; // of the workspace
        QStringList previewCalls;
    };
    const auto app = [](qint32 pid) { return *simWorkspace().application(pid); };
    const auto item = [](const QList<RunningApp>& instances, int count) {
        ShelfItem made;
        made.url = QUrl::fromLocalFile(QStringLiteral("/Applications/App 1.app"));
        made.instances = instances;
        made.count = count;
        return made;
    };
    const QList<Row> rows {
        { "nothing running", [&] { return item({}, 0); }, true, { "openFile /Applications/App 1.app" }, {} },
        { "it has terminated",
            [&] {
                RunningApp gone;
                gone.pid = 999;
                return item({ gone }, 1);
            },
            true, { "openFile /Applications/App 1.app" }, {} },
        { "two windows, dock on", [&] { return item({ app(501) }, 2); }, true, {}, { "open /Applications/App 1.app" } },
        { "two instances, dock on",
            [&] {
                return item({ app(501), app(502) }, 2);
            },
            true, {}, { "open /Applications/App 1.app" } },
        { "two windows, dock off", [&] { return item({ app(501) }, 2); }, false, {}, {} },
        { "one window", [&] { return item({ app(501) }, 1); }, true, { "activate 501 0" }, {} },
        { "no window", [&] { return item({ app(501) }, 0); }, true, { "openFile /Applications/App 1.app" }, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shelf.start(style);
        if (!row.dockActive)
            shelf.active = false;
        simWorkspace().activate(504);
        simWorkspace().clearCalls();
        previews->calls.clear();
        shelf.click(row.item(), QRectF(10, 10, 50, 50), &strip());
        EXPECT_EQ(simWorkspace().calls(), row.calls);
        EXPECT_EQ(previews->calls, row.previewCalls);
        shelf.active = true;
        shelf.stop();
    }
}

TEST_F(DockHoverTest, TheFrontmostApplicationsWindowIsMinimisedUnlessThatIsOff)
{
    simAccessibility().setTrusted(true);
    const AXElement window = simAccessibility().addWindow(501, QStringLiteral("Eins"), QRectF(0, 0, 400, 300));
    simAccessibility().put(simAccessibility().application(501), AX::focusedWindow, window);
    shelf.start(style);
    simWorkspace().activate(501);
    simWorkspace().clearCalls();
    ShelfItem item;
    item.url = QUrl::fromLocalFile(QStringLiteral("/Applications/App 1.app"));
    item.instances = { *simWorkspace().application(501) };
    item.count = 1;

    // Clicked on its tile: its focused window goes down, then the dock refreshes.
    QTest::mouseClick(tile(1), Qt::LeftButton, {}, tile(1)->rect().center());
    WindowInfo::access().drain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shelf.queued.active(); }, 30000));
    EXPECT_EQ(simAccessibility().attribute(window, AX::minimized), AXValue(true));
    EXPECT_TRUE(simWorkspace().calls().isEmpty());

    // With minimising off, or without access, it is activated instead (this
    // program is in front here, so it gives the activation over first).
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        DockPrefs::shelfNoMinimize.set(variant == 0);
        simAccessibility().setTrusted(variant != 0 ? false : true);
        simWorkspace().setSelfActive(true);
        simWorkspace().clearCalls();
        shelf.click(item, QRectF(), &strip());
        EXPECT_EQ(simWorkspace().calls(), (QStringList { "yieldActivation 501", "activate 501 0" }));
    }
}

TEST_F(DockHoverTest, EscapeAndClicksCollapseTheTemporaryWidgetOnlyWhileOneIsSet)
{
    shelf.start(style);
    QWidget other;
    other.setGeometry(100, 100, 300, 200);
    auto* field = new QLineEdit(&other);
    other.show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    int escapes = 0;
    struct Watcher : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++*count;
            return false;
        }
    } watcher;
    watcher.count = &escapes;
    field->installEventFilter(&watcher);

    // Without a temporary widget Escape reaches the focused field.
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // With one and the launcher panel hidden it collapses it and goes no further.
    shelf.temporaryWidget = QStringLiteral("/Applications/App 1.app");
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(shelf.temporaryWidget);
    // With the launcher panel visible the key passes.
    shelf.temporaryWidget = QStringLiteral("/Applications/App 1.app");
    shell.visible = true;
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    EXPECT_TRUE(shelf.temporaryWidget);
    shell.visible = false;

    // A click inside a dock panel keeps it; one in another of our windows collapses it.
    QTest::mouseClick(strip().panel->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shelf.temporaryWidget);
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shelf.temporaryWidget);

    // A click in another application (the pointer monitor), left or right.
    for (const PointerEvent::Type type : { PointerEvent::Type::leftDown, PointerEvent::Type::otherDown }) {
        shelf.temporaryWidget = QStringLiteral("/Applications/App 1.app");
        PointerEvent press { type, QPointF(1200, 50) };
        press.button = type == PointerEvent::Type::otherDown ? 3 : 0;
        simPointerTaps().send(press);
        QCoreApplication::processEvents();
        EXPECT_FALSE(shelf.temporaryWidget);
    }
    // A press the monitor saw on one of our windows is left to the window.
    shelf.temporaryWidget = QStringLiteral("/Applications/App 1.app");
    simPointerTaps().send({ PointerEvent::Type::leftDown, QPointF(strip().panel->geometry().center()) });
    QCoreApplication::processEvents();
    EXPECT_TRUE(shelf.temporaryWidget);

    // Stopped, the dock watches nothing: no monitor, and Escape passes.
    shelf.stop();
    EXPECT_EQ(simPointerTaps().monitors(), 0);
    EXPECT_FALSE(shelf.pointerWatch->running());
    shelf.temporaryWidget = QStringLiteral("/Applications/App 1.app");
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 3);
}

} // namespace

namespace {

// "Neues Fenster" and "Neue Instanz": what is asked of the workspace, and the
// message when it fails.
TEST_F(DockHoverTest, ANewWindowOrInstanceAndTheMessagesWhenNoneComes)
{
    const QString path = QStringLiteral("/Applications/App 1.app");
    struct Row {
        const char* what;
        bool running;
        bool separate;
        QString bundleId; // of the running instance
        bool traits; // its desktop entry offers a new window
        bool trusted;
        bool failOpen;
        QStringList calls; // of the workspace, after activation
        QString toast; // none: no message
    };
    const QList<Row> rows {
        { "not running: launched", false, false, {}, true, true, false, { "launch " + path }, {} },
        { "not running, the launch fails", false, false, {}, true, true, true, { "launch " + path },
            "Programm konnte nicht geöffnet werden." },
        { "a new instance", true, true, "local.test.app1", true, true, false, { "launchInstance " + path }, {} },
        { "a new instance that does not start", true, true, "local.test.app1", true, true, true,
            { "launchInstance " + path }, "Keine zweite Instanz möglich. Versuche „Neues Fenster“." },
        { "no second Finder", true, true, "com.apple.finder", true, true, false, {}, {} },
        { "a new window through the entry's action", true, false, "local.test.app1", true, true, false,
            { "activate 501 0", "runAction " + path + " new-window" }, {} },
        { "no action, no menu bar", true, false, "local.test.app1", false, true, false, { "activate 501 0" },
            "Kein passender Fensterbefehl. Versuche „Neue Instanz“." },
        { "no action, no access", true, false, "local.test.app1", false, false, false, { "activate 501 0" },
            "Für neue Fenster Bedienungshilfen erlauben oder „Neue Instanz“ wählen." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        simWorkspace().setTraits(
            path, AppTraits { {}, false, row.traits ? QStringList { "new-window" } : QStringList {} });
        simAccessibility().setTrusted(row.trusted);
        simWorkspace().setFailOpen(row.failOpen);
        shell.toasts.clear();
        ShelfItem item;
        item.url = QUrl::fromLocalFile(path);
        if (row.running) {
            RunningApp app = *simWorkspace().application(501);
            app.bundleId = row.bundleId;
            item.instances = { app };
        }
        simWorkspace().clearCalls();
        shelf.start(style);
        simWorkspace().clearCalls();
        shelf.openAgain(item, row.separate);
        // The request runs off the main thread; the silent cases ask for nothing.
        const qsizetype toasts = row.toast.isEmpty() ? 0 : 1;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return simWorkspace().calls() == row.calls && shell.toasts.size() == toasts; }, 30000));
        EXPECT_EQ(simWorkspace().calls(), row.calls);
        if (row.toast.isEmpty()) {
            EXPECT_TRUE(shell.toasts.isEmpty());
        } else {
            ASSERT_EQ(shell.toasts.size(), 1);
            EXPECT_EQ(shell.toasts.first().title, QStringLiteral("App 1"));
            EXPECT_EQ(shell.toasts.first().info, row.toast);
        }
        simWorkspace().setFailOpen(false);
        shelf.stop();
    }
}

} // namespace
