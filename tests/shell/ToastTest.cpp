// Toast cards: stacking in the four corners, at most four, their lifetime and
// what a click opens.
#include "AppFixture.h"
#include "platform/sim/SimScreens.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "panel/views/CardView.h"
#include "panel/views/Panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Raises toasts in a launched application and checks the card list and the place, window state and
// lifetime of the card panels. The list runs oldest first, so the last card is the newest and sits
// at the corner, while earlier ones move away from it. Screens, mouse and time are simulated:
// positions follow from the two frames below, and lifetimes pass by advancing the clock instead of
// waiting. A dismissed card leaves the list at once, but its object goes later through the event
// loop, so some tests run deferred deletions by hand.
const ScreenInfo first { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };
// Joins the first screen at x = 1440. Its visible frame loses 40 at the bottom where the first
// loses 25 at the top, so mixing up the screens or the full and visible frames changes the
// expected positions.
const ScreenInfo second { "B", QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040) };

// Keeps the list order, so one comparison covers both which cards are left and their age, oldest
// first.
QStringList titles(const App& a)
{
    QStringList list;
    for (Card* card : a.cards)
        list.append(card->title);
    return list;
}
} // namespace

class ToastTest : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        simScreens().setScreens({ first, second });
        // Inside the first screen. Cards go to the screen under the mouse unless toastPrimary is
        // set, so the tests that leave the mouse here expect the corner card at (1058, 798).
        simScreens().setMouseLocation(QPointF(100, 100));
        ownDockResumes = true;
        launch();
    }
};

// The corner text is both the preference's value and the test's name suffix, so it must keep to
// characters allowed in a test name. Both points are the top left of a panel.
struct CornerCase {
    const char* corner;
    QPoint newest;
    QPoint older;
};

class CornerTest : public ::testing::TestWithParam<CornerCase>, public AppFixture { };

// The older card lies one card height and one gap from the newest, 84 + 10 = 94: down from a top
// corner (43 + 94 = 137), up from a bottom one (798 - 94 = 704). Both positions are read after the
// second toast, because that one pushes the first away from the corner.
TEST_P(CornerTest, NewestSitsAtTheCornerOlderOnesFollow)
{
    simScreens().setScreens({ first });
    launch();
    pref().setString("toastCorner", GetParam().corner);
    application->toast("eins", "info");
    application->toast("zwei", "info");
    ASSERT_EQ(application->cards.size(), 2);
    Card* older = application->cards[0];
    Card* newest = application->cards[1];
    EXPECT_EQ(newest->panel->size(), QSize(364, 84));
    EXPECT_EQ(newest->panel->pos(), GetParam().newest);
    EXPECT_EQ(older->panel->pos(), GetParam().older);
    EXPECT_TRUE(newest->panel->isVisible());
}

// Visible frame x 0…1440, y 25…900; cards 364 x 84; 18 from the edges, 10 apart.
INSTANTIATE_TEST_SUITE_P(Corners, CornerTest,
    ::testing::Values(CornerCase { "tl", QPoint(18, 43), QPoint(18, 137) },
        CornerCase { "tr", QPoint(1058, 43), QPoint(1058, 137) }, CornerCase { "bl", QPoint(18, 798), QPoint(18, 704) },
        CornerCase { "br", QPoint(1058, 798), QPoint(1058, 704) },
        // Neither a "t" first nor an "l" last: bottom right.
        CornerCase { "mitte", QPoint(1058, 798), QPoint(1058, 704) }),
    [](const auto& info) { return std::string(info.param.corner); });

// The fifth toast pushes out the oldest card, not the new one, and the newest still takes the
// corner.
TEST_F(ToastTest, FiveToastsLeaveFourCards)
{
    for (const char* title : { "1", "2", "3", "4", "5" })
        application->toast(title, "info");
    EXPECT_EQ(titles(*application), (QStringList { "2", "3", "4", "5" }));
    EXPECT_EQ(application->cards.last()->panel->pos(), QPoint(1058, 798));
    // Pending events run first, so a late close that hit a remaining card would show in the
    // visibility check.
    drainEvents();
    for (Card* card : application->cards)
        EXPECT_TRUE(card->panel->isVisible());
}

TEST_F(ToastTest, CardsNeverTakeTheKeyboard)
{
    application->toast("Hinweis", "info");
    Panel& panel = *application->cards.first()->panel;
    EXPECT_TRUE(panel.nonActivating());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.movableByWindowBackground());
    // The card has to stay above the launcher's own panel, or an open launcher could cover it.
    EXPECT_GT(panel.level(), application->panel->level());
}

// Without a value in seconds the preference is left unset, which is a different case from a stored
// 0. The last field is the expected lifetime in seconds.
struct DurationCase {
    const char* name;
    std::optional<qint64> seconds;
    double lasts;
};

class DurationTest : public ::testing::TestWithParam<DurationCase>, public AppFixture { };

// Looks half a second before the end and exactly at it, so a card that goes too early fails as
// well as one that stays. For "one" the looks are at 0.5 and 1 second.
TEST_P(DurationTest, CardGoesAfterItsTime)
{
    launch();
    if (GetParam().seconds)
        pref().setInteger("toastSeconds", *GetParam().seconds);
    application->toast("Hinweis", "info");
    env.clock().advance(GetParam().lasts - 0.5);
    EXPECT_EQ(application->cards.size(), 1);
    env.clock().advance(0.5);
    EXPECT_TRUE(application->cards.isEmpty());
}

// Zero and negative values count like a missing one and give 20 seconds, while 1 is the smallest
// whole number taken as it is. The upper limit is 24 * 3600 = 86400.
INSTANTIATE_TEST_SUITE_P(Seconds, DurationTest,
    ::testing::Values(DurationCase { "missing", std::nullopt, 20 }, DurationCase { "zero", 0, 20 },
        DurationCase { "negative", -3, 20 }, DurationCase { "one", 1, 1 }, DurationCase { "thirty", 30, 30 },
        // A huge value stays a day instead of overflowing the timer.
        DurationCase { "huge", 4'000'000'000'000LL, 86400 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToastTest, PrimarySettingStacksOnTheFirstScreen)
{
    simScreens().setMouseLocation(QPointF(2000, 500));
    application->toast("Hinweis", "info");
    // Under the mouse: the second screen's visible frame (1440…3360, 0…1040).
    EXPECT_EQ(application->cards.first()->panel->pos(), QPoint(3360 - 364 - 18, 1040 - 18 - 84));
    pref().setBoolean("toastPrimary", true);
    // Places the open card anew, so it moves from (2978, 938) on the second screen to the first
    // one's corner without another toast.
    application->stack();
    EXPECT_EQ(application->cards.first()->panel->pos(), QPoint(1058, 798));
}

// The screens vanish after launch. Raising, stacking and dismissing must each cope with having no
// frame to place a card in, and the card must still be listed so that it can be closed.
TEST_F(ToastTest, WithoutAnyScreenCardsAreStillRaised)
{
    simScreens().setScreens({});
    application->toast("Hinweis", "info");
    ASSERT_EQ(application->cards.size(), 1);
    application->stack();
    application->dismiss(application->cards.first());
    EXPECT_TRUE(application->cards.isEmpty());
}

// Before the dismissal the cards stand at y = 610, 704 and 798. Removing the middle one brings
// "eins" down from 610 to 704, and "drei" stays at the corner.
TEST_F(ToastTest, DismissClosesTheGap)
{
    application->toast("eins", "info");
    application->toast("zwei", "info");
    application->toast("drei", "info");
    Card* middle = application->cards[1];
    application->dismiss(middle);
    EXPECT_EQ(titles(*application), (QStringList { "eins", "drei" }));
    EXPECT_EQ(application->cards[0]->panel->pos(), QPoint(1058, 704));
    EXPECT_EQ(application->cards[1]->panel->pos(), QPoint(1058, 798));
    EXPECT_FALSE(middle->panel->isVisible());
    EXPECT_EQ(middle->panel->contentView(), nullptr);
    // The card is released once the event loop runs.
    QPointer<Card> watch(middle);
    drainEvents();
    // Plain event processing can leave deferred deletions queued when no event loop is running, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// The toast with an id becomes the dock's notice, and the later one without an id must not replace
// it. Closing the plain card leaves the notice alone; closing the noticed card ends it.
TEST_F(ToastTest, TheDockNoticeEndsOnlyWithItsCard)
{
    // The own dock on for real, with its strip, and the launcher hidden.
    application->shelf->stop();
    application->shelf->start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    application->hide();
    ASSERT_FALSE(application->shelf->strips.isEmpty());
    application->toast("Job", "fertig", QUuid::createUuid());
    application->toast("Plain", "info");
    Card* noticed = application->cards[0];
    ASSERT_EQ(application->shelf->noticeCard.data(), noticed);

    serviceCalls.listen();
    application->dismiss(application->cards[1]);
    EXPECT_FALSE(serviceCalls.take().contains("ShelfController.endNotice"));
    // Recording starts again, so the call found below belongs to the second dismissal.
    serviceCalls.listen();
    application->dismiss(noticed);
    EXPECT_TRUE(serviceCalls.take().contains("ShelfController.endNotice"));
    EXPECT_FALSE(application->shelf->liveNotice);
}

// With the default of 20 seconds "zwei" ends at 20, while "drei", raised at 10, has 10 seconds
// left. The timer of "eins" is due at 20 too and must not take "drei" with it.
TEST_F(ToastTest, TimerOfAClosedCardChangesNothing)
{
    application->toast("eins", "info");
    application->dismiss(application->cards.first());
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    application->toast("zwei", "info");
    env.clock().advance(10);
    application->toast("drei", "info");
    env.clock().advance(10); // the first card's time is up: it is long gone
    EXPECT_EQ(titles(*application), (QStringList { "drei" }));
}

TEST_F(ToastTest, ViewShowsTitleInfoAndTheRightSymbol)
{
    application->toast("Slack", "Neue Nachricht", std::nullopt, QStringLiteral("C123"), QStringLiteral("Ana"));
    application->toast("Auftrag", "fertig");
    auto* slack = qobject_cast<CardView*>(application->cards[0]->panel->contentView());
    auto* plain = qobject_cast<CardView*>(application->cards[1]->panel->contentView());
    ASSERT_TRUE(slack && plain);
    EXPECT_EQ(slack->icon()->property("symbol").toString(), "number.square.fill");
    EXPECT_EQ(plain->icon()->property("symbol").toString(), "command.square.fill");
    EXPECT_EQ(slack->titleLabel()->text(), "Slack");
    EXPECT_EQ(slack->infoLabel()->text(), "Neue Nachricht");
    // Plain text keeps markup in a message from being interpreted: it appears as typed.
    EXPECT_EQ(slack->infoLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(slack->size(), QSize(364, 84));

    plain->closeButton()->click();
    EXPECT_EQ(titles(*application), (QStringList { "Slack" }));
}

TEST_F(ToastTest, ClickingASlackCardWithSlackOffOnlyClosesIt)
{
    application->toast("Slack", "Neue Nachricht", std::nullopt, QStringLiteral("C123"));
    serviceCalls.listen();
    auto* view = qobject_cast<CardView*>(application->cards[0]->panel->contentView());
    view->mainButton()->click();
    EXPECT_TRUE(application->cards.isEmpty());
    // Filters by substring, so a recorded call with further text after the name would be found
    // too.
    EXPECT_TRUE(serviceCalls.take().filter("Model.openSlack").isEmpty());
    EXPECT_FALSE(application->panel->isVisible());
}

// The id links card and job: open() shows the output of the job in the model, not the card's own
// text.
TEST_F(ToastTest, ClickingAJobCardShowsTheJob)
{
    Job finished;
    finished.id = QUuid::createUuid();
    finished.title = "Zusammenfassung";
    finished.output = "Ergebnis des Auftrags";
    finished.running = false;
    application->m->jobs = QList<Job> { finished };
    application->toast("Auftrag fertig", "Zusammenfassung", finished.id);
    application->cards.first()->open();
    EXPECT_TRUE(application->cards.isEmpty());
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_EQ(application->m->route(), "Ergebnis");
    EXPECT_EQ(application->m->message(), "Ergebnis des Auftrags");

    // A job that is gone only closes the card.
    application->hide();
    // A fresh id matches no job in the model. The launcher was hidden before this, so a panel left
    // open by the first half cannot blur the last check.
    application->toast("Auftrag fertig", "weg", QUuid::createUuid());
    application->cards.first()->open();
    EXPECT_TRUE(application->cards.isEmpty());
    EXPECT_FALSE(application->panel->isVisible());
}
