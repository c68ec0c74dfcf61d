// The search bar pinned into the system Dock: pinning and unpinning with their
// settling times, following the measured Dock, letting go of a Dock the user
// changed, and the pin carried over a quit. The sim Dock holds the preferences,
// its window stack answers the measurement; time is the test's clock.
#include "dock/PinController.h"
#include "base/Defaults.h"
#include "dock/DockBar.h"
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/real/AbsentSystemDock.h"
#include "platform/sim/SimPointerTaps.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemDock.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

const QRectF mac(0, 0, 1800, 1169);
// The bar over the Dock below, in the bottom-left coordinates of the Dock's
// measurement, and where the panel shows it on the screen (top-left origin).
const QRectF barFrame(1104, 20, 304, 44);
const QRect barOnScreen(1104, 1169 - 20 - 44, 304, 44);
const QString changedNotice = QStringLiteral("Dock wurde geändert · Pin gelöst");

QVariantMap tile(const QString& type)
{
    return QVariantMap { { QStringLiteral("tile-type"), type }, { QStringLiteral("tile-data"), QVariantMap() } };
}

QVariantList others(bool run)
{
    QVariantList tiles { tile(QStringLiteral("directory-tile")) };
    if (run)
        for (const QString& type : DockSlot::group())
            tiles.append(tile(type));
    return tiles;
}

bool hasRun()
{
    return DockSlot::slot(simSystemDock().value(DockSlot::key).toList()).has_value();
}

class Shell : public RecordingShell {
public:
    using RecordingShell::RecordingShell;
    PinController* pin() override { return bar; }
    PinController* bar = nullptr;
};

class PinControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppShell(&shell);
        shell.bar = &pin;
        simScreens().setScreens({ ScreenInfo { "Eingebaut", mac, QRectF(0, 25, 1800, 1144) } });
        simScreens().setMouseLocation(QPointF(900, 400));
        // 18 kept applications and the Finder and the Trash; a folder in "others".
        simSystemDock().setPreferences({
            { "persistent-apps", QVariantList(18, tile(QStringLiteral("file-tile"))) },
            { DockSlot::key, others(false) },
        });
        showDock();
    }
    void TearDown() override
    {
        pin.stop();
        setAppShell(nullptr);
    }

    // The Dock's window on screen (77 points high, right edge at 1482).
    void showDock()
    {
        const QRectF frame(1800 - 1482, 0, 1482 - (1800 - 1482), 77);
        simSystemDock().clearWindows();
        simSystemDock().addWindow(900, frame);
        simWindowServer().clear();
        simWindowServer().addWindow(4242, 900, "Dock", frame, simSystemDock().windowLevel());
    }
    void hideDock() { simSystemDock().clearWindows(); }

    bool barShown() const { return pin.bar && pin.bar->isVisible(); }
    void advance(double seconds)
    {
        env.clock().advance(seconds);
        QCoreApplication::processEvents();
    }
    // Pinned from the launcher's pin button and settled.
    void pinned()
    {
        pin.toggle();
        advance(PinController::settleSeconds);
        ASSERT_TRUE(pin.active());
    }

    TestEnv env;
    Shell shell;
    Model model;
    PinController pin { &model };
};

TEST_F(PinControllerTest, PinningWaitsForTheDockAndASecondPressIsIgnored)
{
    pin.toggle();
    EXPECT_TRUE(hasRun());
    EXPECT_EQ(simSystemDock().restarts(), 1);
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    EXPECT_TRUE(model.pinned());
    // While the Dock restarts the bar waits, and the pin button is not taken.
    advance(2.5);
    EXPECT_FALSE(barShown());
    pin.toggle();
    EXPECT_TRUE(model.pinned());
    EXPECT_TRUE(hasRun());
    EXPECT_EQ(simSystemDock().restarts(), 1);

    advance(0.05);
    ASSERT_TRUE(barShown());
    EXPECT_TRUE(pin.active());
    EXPECT_TRUE(model.dockInput());
    EXPECT_EQ(pin.geometry->frame(), barFrame);
    EXPECT_EQ(pin.bar->geometry(), barOnScreen);
    EXPECT_EQ(model.barWidth(), 304);
    EXPECT_EQ(pin.bar->level(), simSystemDock().windowLevel() + 1);
}

TEST_F(PinControllerTest, UnpinningCoolsDownBeforeTheNextPin)
{
    pinned();
    pin.toggle();
    EXPECT_FALSE(model.pinned());
    EXPECT_FALSE(model.dockInput());
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(hasRun());
    EXPECT_FALSE(pin.watching());
    const int restarts = simSystemDock().restarts();

    advance(1.79);
    pin.toggle();
    EXPECT_FALSE(model.pinned());
    EXPECT_FALSE(hasRun());
    EXPECT_EQ(simSystemDock().restarts(), restarts);

    advance(0.01);
    pin.toggle();
    EXPECT_TRUE(model.pinned());
    EXPECT_TRUE(hasRun());
}

// The mode switch unpins and pins again (a switch to the own dock that failed):
// the new pin settles for its own full time.
TEST_F(PinControllerTest, APinAgainSettlesForItsOwnTime)
{
    simSystemDock().setValue(DockSlot::key, others(true));
    DockPrefs::dockPinned.set(true);
    pin.start(true);
    advance(1);
    pin.stop();
    advance(0.5);
    pin.start(true);
    advance(1.1);
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(pin.transition);
    advance(1.45);
    EXPECT_TRUE(pin.active());
}

TEST_F(PinControllerTest, AChangedDockUnpinsAtTheNextCheck)
{
    const struct {
        const char* name;
        std::function<void()> change;
        QVariantList left; // "persistent-others" once the bar let go
    } cases[] = {
        { "a folder added after the gap",
            [] {
                QVariantList tiles = others(true);
                tiles.append(tile(QStringLiteral("directory-tile")));
                simSystemDock().setValue(DockSlot::key, tiles);
            },
            { tile(QStringLiteral("directory-tile")), tile(QStringLiteral("directory-tile")) } },
        { "the gap removed", [] { simSystemDock().setValue(DockSlot::key, others(false)); }, others(false) },
        { "the Dock moved to the side",
            [] { simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("left")); }, others(false) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        model.notice = QString();
        pinned();
        c.change();
        // A click shortly after the last check measures the Dock, but does not read its list.
        advance(1);
        const int hits = simSystemDock().hitTests();
        simPointerTaps().send(PointerEvent { PointerEvent::Type::leftUp, QPointF(500, 1160) });
        QCoreApplication::processEvents();
        advance(PinController::debounceSeconds);
        EXPECT_GT(simSystemDock().hitTests(), hits);
        EXPECT_TRUE(model.pinned());
        EXPECT_TRUE(model.notice().isEmpty());
        // The follow timer's next tick, 8 seconds on, checks the list.
        advance(8);
        EXPECT_FALSE(model.pinned());
        EXPECT_FALSE(barShown());
        EXPECT_EQ(model.notice(), changedNotice);
        EXPECT_EQ(simSystemDock().value(DockSlot::key).toList(), c.left);
        EXPECT_FALSE(DockPrefs::dockPinned.value());
    }
}

TEST_F(PinControllerTest, TheBarFollowsADockThatHidesItself)
{
    simSystemDock().setValue(QStringLiteral("autohide"), true);
    pinned();
    EXPECT_EQ(pin.interval(), 0.22);

    // The Dock slides out: the bar goes with it.
    hideDock();
    advance(0.22);
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(model.dockInput());
    EXPECT_FALSE(pin.active());

    // Far from the bottom edge the ticks measure nothing.
    const int hits = simSystemDock().hitTests();
    advance(2);
    EXPECT_EQ(simSystemDock().hitTests(), hits);

    // The pointer at the bottom edge brings the Dock and the bar back.
    showDock();
    simScreens().setMouseLocation(QPointF(900, 1169 - 20));
    advance(0.22);
    ASSERT_TRUE(barShown());
    EXPECT_EQ(pin.bar->geometry(), barOnScreen);
    EXPECT_TRUE(model.dockInput());

    // The Dock stops hiding itself: the next list check slows the timer down.
    simSystemDock().setValue(QStringLiteral("autohide"), false);
    advance(4.5);
    EXPECT_EQ(pin.interval(), 8);
    EXPECT_TRUE(model.pinned());
}

TEST_F(PinControllerTest, WhileTheScreensSleepTheTimerDoesNothing)
{
    simSystemDock().setValue(QStringLiteral("autohide"), true);
    pinned();
    model.screenAsleep = true;
    hideDock();
    advance(1);
    EXPECT_TRUE(barShown());
    model.screenAsleep = false;
    advance(0.22);
    EXPECT_FALSE(barShown());
}

TEST_F(PinControllerTest, QuittingWhilePinnedTakesTheGapOutAndTheNextLaunchPutsItBack)
{
    pinned();
    const int restarts = simSystemDock().restarts();
    pin.cleanup();
    EXPECT_TRUE(DockPrefs::dockResume.value());
    EXPECT_FALSE(DockPrefs::dockPinned.value());
    EXPECT_FALSE(hasRun());
    EXPECT_EQ(simSystemDock().restarts(), restarts + 1);

    // The next launch: a new model and bar.
    Model next;
    PinController relaunched(&next);
    shell.bar = &relaunched;
    relaunched.resume();
    EXPECT_TRUE(hasRun());
    EXPECT_FALSE(DockPrefs::dockResume.present());
    EXPECT_TRUE(next.pinned());
    advance(2.5);
    EXPECT_FALSE(relaunched.active());
    advance(0.05);
    EXPECT_TRUE(relaunched.active());
    EXPECT_EQ(relaunched.bar->geometry(), barOnScreen);
    relaunched.stop();
    shell.bar = &pin;
}

TEST_F(PinControllerTest, AfterACrashWhilePinnedTheBarComesBackAtOnce)
{
    simSystemDock().setValue(DockSlot::key, others(true));
    DockPrefs::dockPinned.set(true);
    const int restarts = simSystemDock().restarts();
    pin.resume();
    EXPECT_TRUE(pin.active());
    EXPECT_EQ(simSystemDock().restarts(), restarts);
}

TEST_F(PinControllerTest, AResumeThatCannotPinSaysWhyAndForgetsTheMark)
{
    DockPrefs::dockResume.set(true);
    simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("right"));
    pin.resume();
    EXPECT_EQ(model.notice(), "Zum Anheften das Dock unten positionieren.");
    EXPECT_FALSE(model.pinned());
    EXPECT_FALSE(DockPrefs::dockResume.present());
    EXPECT_FALSE(hasRun());
}

TEST_F(PinControllerTest, WithoutASystemDockNothingIsPinned)
{
    installSystemDock(std::make_unique<AbsentSystemDock>());
    pin.toggle();
    EXPECT_EQ(model.notice(), "Dock konnte nicht angepasst werden.");
    EXPECT_FALSE(model.pinned());
    EXPECT_FALSE(pin.bar);
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(PinControllerTest, WithTheOwnDockOnThePinButtonOpensTheDockSettings)
{
    ShelfController shelf(&model);
    shelf.active = true;
    shell.dock = &shelf;
    pin.toggle();
    shelf.active = false;
    shell.dock = nullptr;
    EXPECT_EQ(model.route(), "settings");
    EXPECT_FALSE(model.pinned());
    EXPECT_FALSE(hasRun());
}

TEST_F(PinControllerTest, TypingAndPressingInTheBar)
{
    pinned();
    ASSERT_TRUE(pin.field);
    // What the user types into the bar is the launcher's query.
    pin.field->setFocus();
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(pin.field, &a);
    QCoreApplication::sendEvent(pin.field, &b);
    EXPECT_EQ(model.query(), "ab");

    // A press into the field opens the launcher, then places the caret.
    shell.calls.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 5), pin.field->mapToGlobal(QPointF(2, 5)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pin.field, &press);
    EXPECT_EQ(shell.calls, QStringList { "show" });
    EXPECT_EQ(pin.field->cursorPosition(), 0);
}

TEST_F(PinControllerTest, OpeningFromTheBar)
{
    const struct {
        const char* name;
        QString route;
        QString draft;
        QString after; // the route once the launcher shows
    } cases[] = {
        { "the start page", "", "", "" },
        { "an input page with a draft", "Eingabe", "Entwurf", "Eingabe" },
        { "an input page without a draft", "Eingabe", "", "" },
        { "a page that is not plain", "settings", "", "" },
        { "a plain page with a list", "Schnellaktionen", "", "Schnellaktionen" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset(c.route, false, std::nullopt);
        model.draft = c.draft;
        shell.calls.clear();
        pin.open();
        EXPECT_EQ(shell.count("show"), 1);
        EXPECT_EQ(model.route(), c.after);
    }
}

} // namespace
