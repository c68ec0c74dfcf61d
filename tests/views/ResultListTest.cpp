/*
 * Checks the result list from two sides. The tests with a ShownList hand rows straight to
 * ResultList::apply and read back geometry, built rows and scroll offset; those on the ViewTest
 * fixture change the model, settle, and look at what the whole view made of it. In apply, the
 * selected index, the compact flag, the quota flag and an identity follow the rows; the identity
 * decides whether the scroll position is carried over. The rules for empty pages and quota tags
 * are also tested as plain functions, without a widget.
 */
#include "ViewsFixture.h"

#include "panel/PanelKey.h"
#include "panel/views/Badge.h"
#include "panel/views/BottomBar.h"
#include "panel/views/Controls.h"
#include "panel/views/ResultList.h"
#include "slack/SlackConnection.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

namespace {

// The texts carry the row's index, so a check can tell which row it got: row 1 has "Zeile 1",
// "zweite Zeile 1" and "/z1". Level and status keep their defaults.
QList<RowLook> someRows(int count)
{
    QList<RowLook> rows;
    for (int i = 0; i < count; ++i) {
        RowLook row;
        row.icon = QStringLiteral("doc");
        row.title = QStringLiteral("Zeile %1").arg(i);
        row.sub = QStringLiteral("zweite Zeile %1").arg(i);
        row.tag = QStringLiteral("/z%1").arg(i);
        rows.append(row);
    }
    return rows;
}

// A list of a fixed size, shown.
struct ShownList {
    // The height is small on purpose: of the full rows, 54 high, no more than five fit whole (5 x
    // 54 = 270), so a few dozen rows have to scroll.
    ShownList()
    {
        list.resize(670, 300);
        list.show();
    }
    ResultList list;
};

} // namespace

// Applies the same rows twice and flips only the compact flag, so the second call has to give rows
// already shown their new height and second line.
TEST(ResultListRows, CompactAndFullHeights)
{
    ShownList shown;
    ResultList& list = shown.list;
    list.apply(someRows(3), 0, true, false, QStringLiteral("a"), {});
    ASSERT_NE(list.rowView(0), nullptr);
    EXPECT_EQ(list.rowView(0)->height(), 42);
    EXPECT_TRUE(list.rowView(0)->sub()->isHidden());
    // QRect::bottom() is the last row of pixels inside, hence the extra 1: with row 0 from 0 to 41
    // and row 1 starting at 44, the gap is 44 - 41 - 1 = 2.
    EXPECT_EQ(list.rowView(1)->geometry().top() - list.rowView(0)->geometry().bottom() - 1, 2);
    EXPECT_EQ(list.rowView(0)->geometry().left(), 11);

    list.apply(someRows(3), 0, false, false, QStringLiteral("a"), {});
    EXPECT_EQ(list.rowView(0)->height(), 54);
    EXPECT_FALSE(list.rowView(0)->sub()->isHidden());
    EXPECT_EQ(list.rowView(0)->sub()->text(), QStringLiteral("zweite Zeile 0"));
    // Only the selected row shows the return mark.
    EXPECT_FALSE(list.rowView(0)->returnMark()->isHidden());
    EXPECT_TRUE(list.rowView(1)->returnMark()->isHidden());
    EXPECT_EQ(list.rowView(1)->tag()->text(), QStringLiteral("/z1"));
}

// Guards the cost of long lists: the number of row widgets must follow the visible height, not the
// number of rows.
TEST(ResultListRows, OnlyRowsNearTheVisibleAreaAreBuilt)
{
    ShownList shown;
    ResultList& list = shown.list;
    list.apply(someRows(5000), 0, false, false, QStringLiteral("a"), {});
    const QList<int> built = list.builtRows();
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.first(), 0);
    // About six full rows touch a viewport of 300, so 20 leaves room for some built beyond the
    // edges.
    EXPECT_LT(built.size(), 20);
    // rowRect has to answer for row 2500 before that row has a widget. No events are run after the
    // scroll, so the rows must be rebuilt while the value changes.
    list.verticalScrollBar()->setValue(list.rowRect(2500).top());
    const QList<int> later = list.builtRows();
    EXPECT_TRUE(later.contains(2500));
    // Rows left behind must go again, or scrolling through the list would pile them up.
    EXPECT_FALSE(later.contains(0));
    EXPECT_LT(later.size(), 20);
}

TEST(ResultListRows, SelectionIsKeptInViewWithTheLeastScrolling)
{
    ShownList shown;
    ResultList& list = shown.list;
    // The same identity for the next four calls: only then does the list keep its offset and
    // scroll from there.
    const QString identity = QStringLiteral("route+query");
    list.apply(someRows(40), 0, false, false, identity, {});
    EXPECT_EQ(list.scrollOffset(), 0);
    const int visible = list.viewport()->height();

    // Down past the visible rows: just far enough that the row's bottom shows.
    list.apply(someRows(40), 12, false, false, identity, {});
    // A row from 600 to 653 in a viewport of 300 would give 654 - 300 = 354, which puts its last
    // pixel on the viewport's last line.
    EXPECT_EQ(list.scrollOffset(), list.rowRect(12).bottom() + 1 - visible);
    // One up, still visible: no scrolling.
    const int offset = list.scrollOffset();
    // Row 11 lies directly above row 12, which now touches the bottom edge, so it is in view
    // already.
    list.apply(someRows(40), 11, false, false, identity, {});
    EXPECT_EQ(list.scrollOffset(), offset);
    // Up past the top: the row's top at the top.
    list.apply(someRows(40), 2, false, false, identity, {});
    EXPECT_EQ(list.scrollOffset(), list.rowRect(2).top());
    EXPECT_TRUE(list.rowView(2)->selected());

    // A new identity (typing) starts at the top again.
    list.apply(someRows(40), 0, false, false, identity + QStringLiteral("x"), {});
    EXPECT_EQ(list.scrollOffset(), 0);
    // ... and one that appears with a selection further down shows that row.
    list.apply(someRows(40), 20, false, false, QStringLiteral("other"), {});
    // Only that the row is wholly in view is asked here, not where in the viewport it stands.
    EXPECT_GE(list.rowRect(20).top(), list.scrollOffset());
    EXPECT_LE(list.rowRect(20).bottom() + 1, list.scrollOffset() + visible);
}

TEST(ResultListRows, IndentIsCappedAtLevelFive)
{
    ShownList shown;
    QList<RowLook> rows = someRows(3);
    rows[0].level = 0;
    rows[1].level = 5;
    // Beyond the cap: it has to come out as wide as level 5, while level 0 hides the indent
    // altogether.
    rows[2].level = 7;
    shown.list.apply(rows, 0, false, false, QStringLiteral("a"), {});
    EXPECT_TRUE(shown.list.rowView(0)->indent()->isHidden());
    EXPECT_EQ(shown.list.rowView(1)->indent()->width(), 86);
    EXPECT_EQ(shown.list.rowView(2)->indent()->width(), 86);
}

TEST(ResultListRows, QuotaBarAndStatusDot)
{
    struct Case {
        QString tag;
        std::optional<double> value;
    };
    // The number has to open the tag: leading blanks are skipped and what follows is ignored, so
    // "8 % · morgen" gives 8, but "Rest 8" gives nothing. Values above 100 come back as they are.
    const Case cases[] = {
        { QStringLiteral("8 % · morgen"), 8 },
        { QStringLiteral("  100"), 100 },
        { QStringLiteral("250 Rest"), 250 },
        { QStringLiteral("Rest 8"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultList::quota(c.tag), c.value) << c.tag.toStdString();

    ShownList shown;
    QList<RowLook> rows = someRows(2);
    rows[0].tag = QStringLiteral("8 %");
    // A tag without a number gets no bar, even on a page that shows quotas.
    rows[1].tag = QStringLiteral("frei");
    rows[0].status = QStringLiteral("working");
    shown.list.apply(rows, 0, false, true, QStringLiteral("kontingent"), {});
    EXPECT_FALSE(shown.list.rowView(0)->quotaBar()->isHidden());
    EXPECT_TRUE(shown.list.rowView(1)->quotaBar()->isHidden());
    EXPECT_FALSE(shown.list.rowView(0)->statusDot()->isHidden());
    EXPECT_TRUE(shown.list.rowView(1)->statusDot()->isHidden());
    // The same rows without the quota flag: "8 %" still reads as a number, but the flag alone
    // takes the bar away.
    shown.list.apply(rows, 0, false, false, QStringLiteral("apps"), {});
    EXPECT_TRUE(shown.list.rowView(0)->quotaBar()->isHidden());

    // Compares colours with each other rather than with fixed values, so the palette can change
    // without touching this test.
    EXPECT_EQ(ResultList::statusColour(QStringLiteral("error")), ResultList::statusColour(QStringLiteral("blocked")));
    EXPECT_NE(ResultList::statusColour(QStringLiteral("done")), ResultList::statusColour(QStringLiteral("working")));
}

TEST(ResultListRows, ClickActivatesTheRow)
{
    ShownList shown;
    shown.list.apply(someRows(3), 0, false, false, QStringLiteral("a"), {});
    // No row has this index, so a callback that never ran is told apart from a click on row 0. The
    // row clicked is not the selected one, so the index must come from the click.
    int activated = -1;
    shown.list.onActivate = [&](int index) { activated = index; };
    QTest::mouseClick(shown.list.rowView(2), Qt::LeftButton);
    EXPECT_EQ(activated, 2);
}

TEST(EmptyStates, MessageByTheFirstRuleThatApplies)
{
    struct Case {
        bool loading;
        QString route, notice, error;
        bool scanning;
        QString message;
    };
    // Loading outranks an error and a running scan. While loading, the notice shows on the slack
    // route, but on apps it gives way to the general text. After loading come the error, the
    // route's own text, the scan on the start route, and last the general message.
    const Case cases[] = {
        { true, "slack", "Lade deinen Slack-Posteingang …", "", false, "Lade deinen Slack-Posteingang …" },
        { true, "slack", "", "", false, "Wird geladen …" },
        { true, "apps", "Hinweis", "Fehler", true, "Wird geladen …" },
        { false, "apps", "", "Kaputt", true, "Kaputt" },
        { false, "online", "", "", true, "Gerade ist niemand eingestempelt." },
        { false, "", "", "", true, "Dateien werden erfasst …" },
        { false, "", "", "", false, "Keine Einträge" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmptyState::messageFor(c.loading, c.route, c.notice, c.error, c.scanning), c.message)
            << c.message.toStdString();

    // The buttons depend on the route and the error together: slack with an error offers three,
    // and without one none.
    EXPECT_EQ(EmptyState::buttonsFor("slack", "Token ungültig"),
        (QStringList { "Erneut versuchen", "Slack-Apps öffnen ↗", "Token ändern" }));
    EXPECT_EQ(EmptyState::buttonsFor("jobs", "Fehler"), QStringList { "Einstellungen öffnen" });
    EXPECT_TRUE(EmptyState::buttonsFor("slack", "").isEmpty());
}

TEST_F(ViewTest, EmptyPageShowsItsMessageAndButtons)
{
    m().reset(QStringLiteral("jobs"), true, std::nullopt);
    m().error = QStringLiteral("Etwas ging schief");
    // The error is set after the reset and announced before settling, so the view is up to date
    // when it is read.
    m().announce();
    settle();
    // The empty view stands in for the rows, so with even one job the checks below would have
    // nothing to look at.
    ASSERT_EQ(v().list()->count(), 0) << "the jobs page is empty without jobs";
    QWidget* empty = v().list()->emptyView();
    ASSERT_TRUE(empty->isVisible());
    auto* message = empty->findChild<QLabel*>(QStringLiteral("emptyMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Etwas ging schief"));
    // As plain text, an error that contains markup is shown as it was written.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    const auto buttons = empty->findChildren<QAbstractButton*>(QStringLiteral("emptyButton"));
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    // Read without settling: the click itself has to change the route.
    EXPECT_EQ(m().route(), QStringLiteral("settings"));
}

// Every line of a long message shows, across the list's width less the padding,
// and the buttons stand below it whole, also the three of a Slack error.
TEST(EmptyStates, LongMessageAndButtonsShowWhole)
{
    struct Case {
        QString message;
        QStringList buttons;
    };
    // A wrapped text with one button, a single word with none, and a wrapped text with three.
    const Case cases[] = {
        { QStringLiteral("Unbekannte Antwort der Skriptbrücke: Das Programm hat etwas gemeldet, das Delvane nicht "
                         "lesen kann. Bitte später erneut versuchen oder die Einstellungen prüfen."),
            { QStringLiteral("Einstellungen öffnen") } },
        { QStringLiteral("Unbekannte"), {} },
        { QStringLiteral("Slack antwortet nicht: invalid_auth (der gespeicherte Token ist abgelaufen oder wurde "
                         "widerrufen)"),
            { QStringLiteral("Erneut versuchen"), QStringLiteral("Slack-Apps öffnen ↗"),
                QStringLiteral("Token ändern") } },
    };
    for (const Case& c : cases) {
        // A new list for each case, so no label or button of the case before can be found.
        ShownList shown;
        EmptyState empty;
        empty.message = c.message;
        empty.buttons = c.buttons;
        // No rows, so the list shows the empty view; the message also serves as the identity.
        shown.list.apply({}, 0, false, false, c.message, empty);
        // Positions are only final once the pending layout has run.
        drainEvents();
        QWidget* view = shown.list.emptyView();
        auto* message = view->findChild<QLabel*>(QStringLiteral("emptyMessage"));
        ASSERT_NE(message, nullptr);
        // 38 pixels of padding on each side: a viewport 670 wide leaves 670 - 76 = 594 for the
        // text.
        EXPECT_EQ(message->width(), shown.list.viewport()->width() - 2 * 38) << c.message.toStdString();
        // heightForWidth is the height the wrapped text needs at this width; a lower label would
        // cut off lines.
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << c.message.toStdString();
        EXPECT_LE(message->geometry().bottom(), view->height()) << c.message.toStdString();
        // Moves down with each button, so every one must start below the one before it and none
        // may overlap.
        int below = message->geometry().bottom();
        const auto buttons = view->findChildren<QAbstractButton*>(QStringLiteral("emptyButton"));
        ASSERT_EQ(buttons.size(), c.buttons.size());
        for (QAbstractButton* button : buttons) {
            const QRect box = button->geometry();
            EXPECT_GT(box.top(), below) << button->text().toStdString();
            EXPECT_GE(box.width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_GE(box.height(), button->sizeHint().height()) << button->text().toStdString();
            EXPECT_LE(box.bottom(), view->height()) << button->text().toStdString();
            below = box.bottom();
        }
    }
}

TEST_F(ViewTest, FooterStatus)
{
    m().fileCount = 12345;
    // The chats are there from the start, yet they are counted only once "quarn" is switched on.
    m().chats = QList<Chat> { session("a"), session("b"), session("c") };
    EXPECT_EQ(v().footerStatus(), QStringLiteral("12.345 Einträge"));
    ViewRegistry::on(QStringLiteral("quarn"));
    EXPECT_EQ(v().footerStatus(), QStringLiteral("3 Chats  ·  12.345 Einträge"));
    settle();
    // footerStatus() works the text out on each call, but the bar's label only follows when the
    // view is updated, hence the settling.
    EXPECT_EQ(v().bottomBar()->status()->text(), QStringLiteral("3 Chats  ·  12.345 Einträge"));

    // A notice takes the place of the counts.
    m().notice = QStringLiteral("Kopiert");
    EXPECT_EQ(v().footerStatus(), QStringLiteral("Kopiert"));
    m().reset(QStringLiteral("settings"), true, std::nullopt);
    EXPECT_EQ(v().footerStatus(), QStringLiteral("Delvane"));
    m().reset(QStringLiteral("slackRoom"), true, std::nullopt);
    EXPECT_EQ(v().footerStatus(), QStringLiteral("⌘ ↵  Senden    ·    ⌘ R  Aktualisieren"));
    m().reset(QStringLiteral("slack"), true, std::nullopt);
    m().slack->inbox->rooms = { SlackRoom { QStringLiteral("C1"), QStringLiteral("a") } };
    // The state is found by the room's identifier, "C1", so the key must match the room listed
    // above for it to count as unread.
    m().slack->inbox->states[QStringLiteral("C1")].unread = true;
    EXPECT_EQ(v().footerStatus(), QStringLiteral("Slack  ·  1 ungelesen"));
}

// Tells the two kinds of page apart by row height: 42 is the compact row, 54 the full one.
TEST_F(ViewTest, StartPageRowsAreCompactAndSearchRowsFull)
{
    ASSERT_GT(v().list()->count(), 0);
    ASSERT_NE(v().list()->rowView(0), nullptr);
    EXPECT_EQ(v().list()->rowView(0)->height(), 42);
    m().go(QStringLiteral("Schnellaktionen"));
    settle();
    ASSERT_GT(v().list()->count(), 0);
    EXPECT_EQ(v().list()->rowView(0)->height(), 54);
}

// The keyboard moves the selection in the model; the list follows it into view.
TEST_F(ViewTest, KeyboardSelectionStaysInView)
{
    m().go(QStringLiteral("Schnellaktionen"));
    settle();
    const int count = v().list()->count();
    // At least 11 rows of 54 make 594 pixels, more than the whole panel's 565, so the last row
    // cannot be reached without scrolling.
    ASSERT_GT(count, 10);
    PanelKey down;
    down.code = PanelKey::Down;
    // One press fewer than there are rows: from row 0, ten presses reach the last of eleven.
    for (int i = 0; i < count - 1; ++i)
        m().key(down);
    settle();
    ASSERT_EQ(m().selected(), count - 1);
    ResultList* list = v().list();
    const QRect row = list->rowRect(count - 1);
    // The last row ends exactly at the viewport's lower edge, with no space left below it.
    EXPECT_EQ(row.bottom() + 1, list->scrollOffset() + list->viewport()->height());
    ASSERT_NE(list->rowView(count - 1), nullptr);
    EXPECT_TRUE(list->rowView(count - 1)->selected());
    // Typing resets the list to the top.
    m().query = QStringLiteral("a");
    settle();
    EXPECT_EQ(list->scrollOffset(), 0);
}
