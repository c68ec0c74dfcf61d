// Showing, hiding and placing the panel, and the key monitor.
#include "AppFixture.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"

#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "slack/SlackControls.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {
const ScreenInfo left { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };
const ScreenInfo right { "B", QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040) };

RunningApp safari()
{
    RunningApp other;
    other.pid = 101;
    other.name = "Safari";
    other.active = true;
    return other;
}
} // namespace

class PanelTest : public ::testing::Test, public AppFixture { };

struct PlacementCase {
    const char* name;
    QList<ScreenInfo> screens;
    QPointF mouse;
    QPoint expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase>, public AppFixture { };

TEST_P(PlacementTest, CentresOnTheScreenUnderTheMouse)
{
    const PlacementCase& c = GetParam();
    ownDockResumes = true; // launch leaves the panel hidden
    launch();
    application->panel->move(7, 9);
    simScreens().setScreens(c.screens);
    simScreens().setMouseLocation(c.mouse);
    application->show();
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_EQ(application->panel->pos(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TwoScreens, PlacementTest,
    ::testing::Values(
        // (1440 - 670) / 2, 25 + (875 - 565) / 2
        PlacementCase { "mouseOnFirst", { left, right }, QPointF(100, 100), QPoint(385, 180) },
        // 1440 + (1920 - 670) / 2, (1040 - 565) / 2 = 237.5
        PlacementCase { "mouseOnSecond", { left, right }, QPointF(2000, 500), QPoint(2065, 238) },
        // The left edge of the second screen belongs to it.
        PlacementCase { "mouseOnTheSeam", { left, right }, QPointF(1440, 10), QPoint(2065, 238) },
        // Outside every screen: the main screen.
        PlacementCase { "mouseNowhere", { right, left }, QPointF(-500, -500), QPoint(2065, 238) },
        // No display at all: left where it was.
        PlacementCase { "noScreen", {}, QPointF(10, 10), QPoint(7, 9) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, AboveTheMeasuredAppleDock)
{
    ownDockResumes = true;
    launch();
    simScreens().setScreens({ left });
    DockGeometry geometry;
    geometry.screen = QRectF(0, 0, 1440, 900); // bottom-left origin
    geometry.right = 1100;
    geometry.height = 70;
    geometry.baseSlots = 12;
    application->pin->geometry = geometry;
    application->show();
    // x: centred over the bar; y: 6 above the Dock's height, from the bottom.
    const QRectF bar = geometry.frame();
    ASSERT_EQ(bar, QRectF(661, 18, 274, 40));
    EXPECT_EQ(application->panel->pos(), QPoint(661 + 137 - 335, 900 - (70 + 6) - 565));
}

TEST_F(PanelTest, ShowRemembersTheFrontApplicationOnlyWhenInactive)
{
    ownDockResumes = true;
    launch();
    simWorkspace().addApp(safari());
    simWorkspace().clearCalls();
    application->show();
    ASSERT_TRUE(application->previous);
    EXPECT_EQ(application->previous->pid, 101);
    const QString own = QString::number(simWorkspace().ownPid());
    EXPECT_TRUE(simWorkspace().calls().contains("activate " + own + " 1"));
    EXPECT_TRUE(application->active());

    // Shown again while active: the earlier front application stays remembered.
    RunningApp mail = safari();
    mail.pid = 102;
    mail.name = "Mail";
    mail.active = false;
    simWorkspace().addApp(mail);
    application->show();
    EXPECT_EQ(application->previous->pid, 101);

    simWorkspace().clearCalls();
    application->hide();
    EXPECT_FALSE(application->panel->isVisible());
    EXPECT_TRUE(simWorkspace().calls().contains("activate 101 0"));
}

TEST_F(PanelTest, HidingWhileAnotherApplicationIsActiveActivatesNothing)
{
    ownDockResumes = true;
    launch();
    simWorkspace().addApp(safari());
    application->show();
    simWorkspace().activate(101);
    simWorkspace().clearCalls();
    application->hide();
    EXPECT_TRUE(simWorkspace().calls().filter("activate").isEmpty());
}

TEST_F(PanelTest, PinnedBarHidingAPlainPageReturnsToTheStartPage)
{
    launch();
    application->m->pinned = true;
    application->m->query = "abc";
    NavigationPage earlier;
    earlier.route = "settings";
    application->m->history = QList<NavigationPage> { earlier };
    ASSERT_TRUE(application->m->normal());
    application->hide();
    EXPECT_EQ(application->m->route(), "");
    EXPECT_TRUE(application->m->history().isEmpty());

    // A special page is left as it was.
    application->show();
    application->m->go("settings");
    ASSERT_FALSE(application->m->normal());
    application->hide();
    EXPECT_EQ(application->m->route(), "settings");
}

TEST_F(PanelTest, ToggleBringsBackAPanelThatLostTheKeyboard)
{
    launch();
    ASSERT_TRUE(application->panel->isVisible());
    application->panel->activateWindow();
    drainEvents();
    if (!application->panel->isKey())
        GTEST_SKIP() << "the platform plugin does not track the key window";
    QWidget other;
    other.show();
    other.activateWindow();
    drainEvents();
    ASSERT_FALSE(application->panel->isKey());
    application->toggle();
    EXPECT_TRUE(application->panel->isVisible());
    drainEvents();
    EXPECT_TRUE(application->panel->isKey());
    application->toggle();
    EXPECT_FALSE(application->panel->isVisible());
}

TEST_F(PanelTest, FocusPutsTheCursorIntoTheSearchField)
{
    launch();
    ASSERT_TRUE(application->search);
    EXPECT_EQ(application->search->window(), application->panel.get());
    drainEvents();
    EXPECT_EQ(application->panel->focusWidget(), application->search.data());
}

TEST_F(PanelTest, OrderingOutTheMainPanelLetsGoOfTheDockStrip)
{
    launch();
    FakeShelfStrip strip { serviceCalls };
    application->shelf->widgetStrip = &strip;
    application->shelf->widgetKey = QStringLiteral("slot");
    serviceCalls.listen();
    application->panel->orderOut();
    EXPECT_TRUE(serviceCalls.take().contains("ShelfStrip.exitSoon"));
    EXPECT_FALSE(application->shelf->widgetStrip);
    EXPECT_FALSE(application->shelf->widgetKey);

    // Any other panel leaves the dock alone.
    application->shelf->widgetStrip = &strip;
    Panel card(QRect(0, 0, 100, 50), true);
    card.orderFront();
    card.orderOut();
    EXPECT_EQ(application->shelf->widgetStrip.data(), &strip);
}

TEST_F(PanelTest, KeysOfThePanelReachTheModelAndOthersDoNot)
{
    launch();
    ASSERT_TRUE(application->panel->isVisible());
    // Escape on the start page hides the launcher, through the model.
    QWidget elsewhere;
    elsewhere.show();
    QKeyEvent foreign(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &foreign);
    EXPECT_TRUE(application->panel->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QWidget* target = application->panel->focusWidget() ? application->panel->focusWidget() : application->panel.get();
    QCoreApplication::sendEvent(target, &escape);
    EXPECT_FALSE(application->panel->isVisible());
}

TEST_F(PanelTest, KeysOfThePinnedBarOpenTheLauncherFirst)
{
    launch();
    application->hide();
    Panel bar(QRect(0, 0, 300, 52), false);
    bar.show();
    application->pin->bar = &bar;
    application->pin->model = application->m.get();
    application->pin->geometry = DockGeometry { QRectF(0, 0, 1440, 900), 1100, 70, 12 };

    // While the bar is not pinned its keys are its own.
    serviceCalls.listen();
    QKeyEvent early(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &early);
    EXPECT_FALSE(serviceCalls.take().contains("PinController.open"));

    application->m->pinned = true;
    serviceCalls.listen();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &key);
    EXPECT_TRUE(serviceCalls.take().contains("PinController.open"));
}

TEST_F(PanelTest, TypedTextStillReachesTheSearchField)
{
    launch();
    drainEvents();
    ASSERT_TRUE(application->search);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(application->search.data(), &key);
    EXPECT_EQ(application->search->text(), "a");
    EXPECT_EQ(application->m->query(), "a");
}

TEST_F(PanelTest, CommandVOnTheTokenPagePastesThroughTheTokenView)
{
    launch();
    auto* controls = new FakeSlackControls(serviceCalls, *application->m, application->panel.get());
    controls->field = new QLineEdit(controls);

    application->m->go("settings");
    application->m->reset("slackSetup", true, std::nullopt);
    ASSERT_EQ(application->m->route(), "slackSetup");
    QLineEdit* field = application->search;
    ASSERT_TRUE(field);

    serviceCalls.listen();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    QCoreApplication::sendEvent(field, &paste);
    EXPECT_TRUE(serviceCalls.take().contains("SlackControls.pasteToken"));
    EXPECT_TRUE(paste.isAccepted());

    // On the settings page only while the token field is being edited.
    application->m->reset("settings", true, std::nullopt);
    serviceCalls.listen();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    QCoreApplication::sendEvent(field, &again);
    EXPECT_FALSE(serviceCalls.take().contains("SlackControls.pasteToken"));
}
