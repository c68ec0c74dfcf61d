/*
 * Drives the panel's top bar, bottom bar and text labels and compares what they show with fixed
 * expectations. Most tests share one pattern on the ViewTest fixture: change the model, let
 * settle() run, then read item names, tooltips, symbols, hints or shown lines back from the
 * widgets. State changed behind the model's own fields, such as the Slack inbox or the dock's
 * active flag, is followed by announce() before settling. The label tests at the end need no
 * panel: they build labels directly and hold a reused one against freshly made ones.
 */
#include "Screens.h"
#include "ViewsFixture.h"

#include "agents/ConversationBook.h"
#include "panel/PanelKey.h"
#include "panel/views/BottomBar.h"
#include "panel/views/Controls.h"
#include "panel/views/SearchBox.h"
#include "panel/views/Theme.h"
#include "panel/views/TopBar.h"
#include "platform/Power.h"
#include "slack/SlackConnection.h"

#include <QTest>

#include <cmath>

namespace {
// Item names in bar order. QStringList equality also compares positions, so a button that moves
// fails the tests just as a missing one does.
const QStringList startItems = { "search-symbol", "search", "dock", "chat", "jobs", "settings" };
}

TEST_F(ViewTest, TopBarOnTheStartPage)
{
    EXPECT_EQ(v().topBar()->items(), startItems);
    EXPECT_EQ(v().topBar()->height(), 64);
    EXPECT_EQ(v().searchBox()->height(), 24);
}

TEST_F(ViewTest, TopBarItemsPerPage)
{
    struct Case {
        QString route;
        QStringList items;
    };
    // The search field appears on "apps" but not on "settings", "Ergebnis" or "Chat", and "Chat"
    // also lacks the chat button that would lead to itself.
    const Case cases[] = {
        { QStringLiteral("apps"), { "back", "breadcrumbs", "search", "dock", "chat", "jobs", "settings" } },
        { QStringLiteral("settings"), { "back", "breadcrumbs", "dock", "chat", "jobs", "settings" } },
        { QStringLiteral("Ergebnis"), { "back", "breadcrumbs", "dock", "chat", "jobs", "settings" } },
        { QStringLiteral("Chat"), { "back", "breadcrumbs", "dock", "jobs", "settings" } },
    };
    for (const Case& c : cases) {
        m().reset(c.route, true, std::nullopt);
        settle();
        EXPECT_EQ(v().topBar()->items(), c.items) << c.route.toStdString();
        EXPECT_EQ(v().topBar()->button(QStringLiteral("back"))->toolTip(), QStringLiteral("Zurück · Esc"));
    }
    // The empty route is the start page. Going back to it after the other pages shows that "back"
    // and "breadcrumbs" don't linger in the bar.
    m().reset(QString(), true, std::nullopt);
    settle();
    EXPECT_EQ(v().topBar()->items(), startItems);
}

TEST_F(ViewTest, TopBarTitleWhileTypingInTheDock)
{
    // Typing in the dock puts "title" where "search" stood. The title then depends on the query:
    // empty gives "Delvane", "x" gives "Suchergebnisse".
    m().dockInput = true;
    settle();
    EXPECT_EQ(v().topBar()->items(), (QStringList { "search-symbol", "title", "dock", "chat", "jobs", "settings" }));
    EXPECT_EQ(v().topBar()->title()->text(), QStringLiteral("Delvane"));
    m().query = QStringLiteral("x");
    settle();
    EXPECT_EQ(v().topBar()->title()->text(), QStringLiteral("Suchergebnisse"));
    m().go(QStringLiteral("apps"));
    // Set again after go(), so the check doesn't depend on whether the page change keeps the flag.
    // On "apps" the bar then has neither title nor search field.
    m().dockInput = true;
    settle();
    EXPECT_FALSE(v().topBar()->items().contains(QStringLiteral("title")));
    EXPECT_FALSE(v().topBar()->items().contains(QStringLiteral("search")));
}

TEST_F(ViewTest, TopBarButtonsFollowTheModel)
{
    TopBar* bar = v().topBar();
    EXPECT_EQ(
        bar->button(QStringLiteral("dock"))->toolTip(), QStringLiteral("Im Dock anheften · startet das Dock neu"));
    m().pinned = true;
    settle();
    EXPECT_EQ(bar->button(QStringLiteral("dock"))->symbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(bar->button(QStringLiteral("dock"))->toolTip(), QStringLiteral("Vom Dock lösen"));
    // pinned is still true here, so the new tooltip shows that an active dock takes precedence
    // over the pinned state.
    dock.active = true;
    m().announce();
    settle();
    EXPECT_EQ(bar->button(QStringLiteral("dock"))->toolTip(), QStringLiteral("Dock-Einstellungen"));

    EXPECT_EQ(bar->button(QStringLiteral("jobs"))->symbol(), QStringLiteral("tray"));
    Job job;
    job.id = QUuid::createUuid();
    job.title = QStringLiteral("Bild");
    // The job's running flag was not touched, so the hourglass also relies on a new Job counting
    // as running.
    m().jobs = QList<Job> { job };
    settle();
    EXPECT_EQ(bar->button(QStringLiteral("jobs"))->symbol(), QStringLiteral("hourglass"));
    job.running = false;
    // The list holds a copy of the job. Changing the local one reaches the model only through this
    // second assignment.
    m().jobs = QList<Job> { job };
    settle();
    EXPECT_EQ(bar->button(QStringLiteral("jobs"))->symbol(), QStringLiteral("tray"));
    EXPECT_EQ(bar->button(QStringLiteral("settings"))->toolTip(), QStringLiteral("Einstellungen   ⌘,"));
}

TEST_F(ViewTest, SlackButtonNeedsThePluginUnreadChatsAndAnotherPage)
{
    // A reference into the live inbox: the loop adds rooms C0 to C3 and marks each one unread
    // under its own id, which is where the button's "4" comes from.
    auto& rooms = m().slack->inbox->rooms;
    for (int i = 0; i < 4; ++i) {
        rooms.append(SlackRoom { QStringLiteral("C%1").arg(i), QStringLiteral("raum") });
        m().slack->inbox->states[rooms.last().id].unread = true;
    }
    m().announce();
    settle();
    EXPECT_FALSE(v().topBar()->items().contains(QStringLiteral("slack"))); // plug-in off

    ViewRegistry::on(QStringLiteral("slack"));
    m().announce();
    settle();
    ASSERT_TRUE(v().topBar()->items().contains(QStringLiteral("slack")));
    PlainButton* slack = v().topBar()->button(QStringLiteral("slack"));
    EXPECT_EQ(slack->text(), QStringLiteral("4"));
    EXPECT_EQ(slack->toolTip(), QStringLiteral("Ungelesene Slack-Chats"));

    // Only the unread flags change; the four rooms and the plug-in stay. The button therefore has
    // to vanish because of the flags alone.
    for (SlackReadState& state : m().slack->inbox->states)
        state.unread = false;
    m().announce();
    settle();
    EXPECT_FALSE(v().topBar()->items().contains(QStringLiteral("slack")));
}

TEST(TopBarSeed, ChatSeed)
{
    // The query becomes the seed only on the start page and only as ordinary text: "/wm" yields
    // nothing there, and on "apps" even "Wie spät" yields nothing.
    EXPECT_EQ(TopBar::chatSeed(QString(), QStringLiteral("Wie spät")), QStringLiteral("Wie spät"));
    EXPECT_EQ(TopBar::chatSeed(QString(), QStringLiteral("/wm")), QString());
    EXPECT_EQ(TopBar::chatSeed(QStringLiteral("apps"), QStringLiteral("Wie spät")), QString());
}

TEST_F(ViewTest, ChatButtonOpensTheConversationWithTheQuery)
{
    m().query = QStringLiteral("Erkläre das");
    settle();
    QTest::mouseClick(v().topBar()->button(QStringLiteral("chat")), Qt::LeftButton);
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
    // Stops the test before the next line would dereference a null conversation.
    ASSERT_NE(m().conversations->current(), nullptr);
    EXPECT_EQ(m().conversations->current()->draft, QStringLiteral("Erkläre das"));
}

TEST_F(ViewTest, BottomBarHintsPerPage)
{
    // The part shared by the start page and "apps"; only the label after "[esc]" differs,
    // "Schließen" against "Zurück".
    const QStringList plain = { "⌘ K  Aktionen", "[↑ ↓]", "Auswahl", "[↵]", "Öffnen", "[esc]" };
    EXPECT_EQ(v().bottomBar()->hints(), plain + QStringList { "Schließen" });
    EXPECT_EQ(v().bottomBar()->height(), 43);

    m().go(QStringLiteral("apps"));
    settle();
    EXPECT_EQ(v().bottomBar()->hints(), plain + QStringList { "Zurück" });

    // These pages offer nothing to select, so the actions, arrow and return hints are absent and
    // only the way back remains.
    for (const QString& special :
        { QStringLiteral("settings"), QStringLiteral("Eingabe"), QStringLiteral("Ergebnis") }) {
        m().reset(special, true, std::nullopt);
        settle();
        EXPECT_EQ(v().bottomBar()->hints(), (QStringList { "[esc]", "Zurück" })) << special.toStdString();
    }
}

TEST_F(ViewTest, ActionsButtonOpensTheSheetOnItsFirstEntry)
{
    // Starts at 2 so that the 0 expected below can only come from the click, not from an index
    // that was 0 all along.
    m().actionIndex = 2;
    QTest::mouseClick(v().bottomBar()->actions(), Qt::LeftButton);
    EXPECT_TRUE(m().actionOpen());
    EXPECT_EQ(m().actionIndex(), 0);
}

TEST_F(ViewTest, LongStatusIsCutAndTheHintsKeepTheirPlace)
{
    const int before = v().bottomBar()->actions()->geometry().x();
    m().notice = QString(400, QLatin1Char('n'));
    settle();
    EXPECT_EQ(v().bottomBar()->actions()->geometry().x(), before);
    // The lines are joined without a separator, so the count covers shown characters only; fewer
    // than 400 means that part of the notice was cut.
    EXPECT_LT(v().bottomBar()->status()->shownLines().join(QString()).size(), 400);
}

// The status can be a message of another program: cut, its tip shows it as it is.
TEST_F(ViewTest, StatusTipIsPlainText)
{
    // Tags and a bare ampersand would be altered if the tip were read as rich text, and the 300
    // letters make the message too long for the line. Equality with the whole string rules out
    // both kinds of loss.
    const QString message = QStringLiteral("Fehler: <b>kaputt</b> & weg ") + QString(300, QLatin1Char('w'));
    m().notice = message;
    settle();
    EXPECT_EQ(shownTip(v().bottomBar()->status()->toolTip()), message);
}

// While the page loads the activity indicator turns: what it draws changes as the
// time goes on, and it stops when the loading ends.
TEST_F(ViewTest, ActivityIndicatorTurnsWhileLoading)
{
    QWidget* activity = v().topBar()->findChild<QWidget*>(QStringLiteral("activity"));
    ASSERT_NE(activity, nullptr);
    EXPECT_FALSE(activity->isVisible());
    // The number of pending clock entries before loading. The last check compares against it, so
    // an animation that kept its timer after being hidden would be noticed.
    const int idle = env.clock().pending();

    m().loading = true;
    settle();
    ASSERT_TRUE(activity->isVisible());
    const QImage first = activity->grab().toImage();
    env.clock().advance(0.13);
    const QImage second = activity->grab().toImage();
    EXPECT_NE(first, second);
    // Together with the first step this makes 0.13 + 0.87 = 1.0 s, a full turn, so the picture
    // must equal the first one.
    env.clock().advance(1.0 - 0.13);
    EXPECT_EQ(activity->grab().toImage(), first) << "one turn a second";

    m().loading = false;
    settle();
    EXPECT_FALSE(activity->isVisible());
    EXPECT_EQ(env.clock().pending(), idle);
}

namespace {
// A desktop that offers nothing that keeps it awake.
class NoPower : public Power {
public:
    // The test below expects the keep-awake command to answer this 0 with its failure notice.
    quint64 beginActivity(const QString&) override { return 0; }
    void endActivity(quint64) override { }
};
} // namespace

// A notice longer than the status line wraps, and what still does not fit is cut
// in the middle: the line never loses its end.
TEST_F(ViewTest, ALongNoticeKeepsItsEndInTheStatusLine)
{
    // The plug-in has to be registered under its id and under its command word before
    // quickCommand() is called with "wach".
    editRegistry([](Plugins::Tables& tables) {
        PluginInfo awake;
        awake.id = QStringLiteral("awake");
        awake.name = QStringLiteral("Wach halten");
        awake.commands = { QStringLiteral("wach") };
        tables.active.insert(awake.id, awake);
        tables.commands.insert(QStringLiteral("wach"), awake);
    });
    installPower(std::make_unique<NoPower>());
    m().quickCommand(QStringLiteral("wach"), QString());
    settle();
    ASSERT_TRUE(m().key(PanelKey { PanelKey::Return, false, false })); // "15 Minuten wach halten"
    settle();
    const QString notice = m().notice();
    ASSERT_TRUE(notice.startsWith(QStringLiteral("Wach halten nicht möglich"))) << notice.toStdString();
    const QStringList shown = v().bottomBar()->status()->shownLines();
    // first() and last() below need at least one line.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Wach halten nicht möglich")));
    // The last 12 characters of the notice must survive whatever is cut from its middle.
    EXPECT_TRUE(shown.last().endsWith(notice.right(12))) << shown.join(" | ").toStdString();
    EXPECT_LE(v().bottomBar()->status()->geometry().bottom(), v().bottomBar()->height());
    saveScreenshot(v(), QStringLiteral("keepAwakeFailure"));

    // A text of many lines still shows its start and its end.
    m().notice = QStringLiteral("Anfang ") + QString(400, QLatin1Char('x')) + QStringLiteral(" Ende");
    settle();
    const QStringList cut = v().bottomBar()->status()->shownLines();
    // The 412 characters fill exactly two lines, with the start kept in the first and the end in
    // the second.
    EXPECT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut.first().startsWith(QStringLiteral("Anfang")));
    EXPECT_TRUE(cut.last().endsWith(QStringLiteral(" Ende")));
}

// A label shows the lines for the width it is asked about, however often the
// widths take turns: a text that fits is shown whole, one a pixel too wide is cut
// or wrapped, and the answers at earlier widths stay right.
TEST(Labels, LinesFollowEveryWidthTheyAreAskedFor)
{
    TestEnv env;
    struct Case {
        QString text;
        int lines;
        Qt::TextElideMode elide;
    };
    const Case cases[] = {
        { QStringLiteral("10,051 Einträge"), 2, Qt::ElideMiddle },
        { QStringLiteral("Kalender und Konten in den Einstellungen auswählen"), 2, Qt::ElideMiddle },
        { QStringLiteral("Anna Beispiel in #produkt"), 1, Qt::ElideMiddle },
        { QStringLiteral("Erste Zeile\nzweite"), 2, Qt::ElideRight },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LinesLabel label(c.text, c.lines, c.elide);
        QString single = c.text;
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Rounded up so that the whole text fits: an advance of 80.2 gives 81. Then fits - 2 is
        // 79, which is certainly too narrow.
        const int fits = int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(single)));
        if (!c.text.contains(QLatin1Char('\n'))) {
            EXPECT_EQ(label.shownLines(fits), QStringList { c.text });
            EXPECT_EQ(label.shownLines(fits + 40), QStringList { c.text });
            EXPECT_NE(label.shownLines(fits - 2), QStringList { c.text });
        } else {
            // A line break in the text is kept even where both parts would fit side by side.
            EXPECT_EQ(
                label.shownLines(fits + 40), (QStringList { QStringLiteral("Erste Zeile"), QStringLiteral("zweite") }));
        }
        // Widths in turns, as a layout pass, the tip and the paint ask for them.
        for (const int width : { fits - 2, 1, fits + 40, fits - 2, fits / 2, 1, fits + 40, fits / 2, fits - 2 }) {
            // The fresh label has answered no other width, so it serves as the reference. The
            // reused label meets each of the four widths at least twice, and a stale answer would
            // differ.
            LinesLabel fresh(c.text, c.lines, c.elide);
            EXPECT_EQ(label.shownLines(width), fresh.shownLines(width)) << width;
            EXPECT_LE(label.shownLines(width).size(), c.lines) << width;
        }
    }
}

// A label that changes back and forth between two texts asks for the size of the
// one it shows.
TEST(Labels, TheSizeFollowsTheTextBackAndForth)
{
    TestEnv env;
    const QFont font = Theme::font(11);
    LineLabel label(QStringLiteral("Schließen"), font, Theme::secondary());
    const QSize closing = LineLabel(QStringLiteral("Schließen"), font, Theme::secondary()).sizeHint();
    const QSize back = LineLabel(QStringLiteral("Zurück"), font, Theme::secondary()).sizeHint();
    const QSize longer = LineLabel(QStringLiteral("Alle Termine"), font, Theme::secondary()).sizeHint();
    // With equal widths, a size left over from the other text would go unnoticed.
    ASSERT_NE(closing.width(), back.width());
    EXPECT_EQ(label.sizeHint(), closing);
    for (int turn = 0; turn < 3; ++turn) {
        label.setText(QStringLiteral("Zurück"));
        EXPECT_EQ(label.sizeHint(), back);
        label.setText(QStringLiteral("Schließen"));
        EXPECT_EQ(label.sizeHint(), closing);
    }
    label.setText(QStringLiteral("Alle Termine"));
    EXPECT_EQ(label.sizeHint(), longer);
    label.setText(QStringLiteral("Zurück"));
    EXPECT_EQ(label.sizeHint(), back);
    // The text stays "Zurück" and only the font changes, so a size remembered by text alone would
    // fail here.
    label.setFont(Theme::font(14));
    EXPECT_EQ(label.sizeHint(), LineLabel(QStringLiteral("Zurück"), Theme::font(14), Theme::secondary()).sizeHint());
}
