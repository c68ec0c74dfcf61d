#include "ViewsFixture.h"

#include "mail/api/Meeting.h"
#include "panel/views/Badge.h"
#include "panel/views/Controls.h"
#include "panel/views/StartPage.h"

#include <QTest>

namespace {

QStringList chipTexts(StartPage* page)
{
    QStringList result;
    for (PlainButton* chip : page->chipButtons())
        result << chip->text();
    return result;
}

Meeting meeting(int i, bool video)
{
    Meeting result;
    result.identifier = QStringLiteral("m%1").arg(i);
    result.title = QStringLiteral("Termin %1").arg(i);
    result.start = QDateTime::currentDateTime().addSecs(3600 * (i + 1));
    result.end = result.start.addSecs(1800);
    if (video)
        result.url = QUrl(QStringLiteral("https://meet.example.org/%1").arg(i));
    return result;
}

} // namespace

TEST_F(ViewTest, ChipsWithQuarnOnAndOff)
{
    ASSERT_TRUE(v().home()->isVisible());
    EXPECT_EQ(chipTexts(v().home()), (QStringList { "Alles", "Chat", "Dateien", "Apps", "Skills" }));
    ViewRegistry::on(QStringLiteral("quarn"));
    m().announce();
    settle();
    EXPECT_EQ(chipTexts(v().home()), (QStringList { "Alles", "Chat", "Dateien", "Apps", "Quarn", "Skills" }));
}

TEST_F(ViewTest, ChipsOpenTheirPages)
{
    struct Case {
        QString chip;
        QString route;
    };
    ViewRegistry::on(QStringLiteral("quarn"));
    m().announce();
    const Case cases[] = { { "Apps", "apps" }, { "Dateien", "files" }, { "Skills", "skills" }, { "Quarn", "agents" },
        { "Chat", "Chat" } };
    for (const Case& c : cases) {
        m().reset(QString(), true, std::nullopt);
        settle();
        PlainButton* chip = nullptr;
        for (PlainButton* candidate : v().home()->chipButtons())
            if (candidate->text() == c.chip)
                chip = candidate;
        ASSERT_NE(chip, nullptr) << c.chip.toStdString();
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(m().route(), c.route) << c.chip.toStdString();
    }
}

TEST_F(ViewTest, ShortcutBadgeFollowsTheChoice)
{
    EXPECT_EQ(v().home()->shortcut()->text(), QStringLiteral("⌥ Leertaste"));
    m().shortcut = 3;
    settle();
    EXPECT_EQ(v().home()->shortcut()->text(), QStringLiteral("⌥ K"));
}

TEST_F(ViewTest, ThreeOfFiveMeetings)
{
    QList<Meeting> five;
    for (int i = 0; i < 5; ++i)
        five.append(meeting(i, i == 0));
    m().meetings = five;
    settle();
    const QList<QWidget*> cards = v().home()->meetingCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(v().home()->calendarHint(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards[i]->property("meetingID").toString(), QStringLiteral("m%1").arg(i));
        EXPECT_EQ(cards[i]->findChild<LineLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Termin %1").arg(i));
    }
    EXPECT_EQ(cards[0]->findChild<LineLabel*>(QStringLiteral("time"))->text(), five[0].time());
    // The cards share the row's width.
    EXPECT_LE(std::abs(cards[0]->width() - cards[2]->width()), 1);

    m().meetings = QList<Meeting> { meeting(7, false) };
    settle();
    ASSERT_EQ(v().home()->meetingCards().size(), 1);
    EXPECT_EQ(v().home()->meetingCards().first()->width(), v().home()->width() - 44);
}

TEST_F(ViewTest, CalendarHintLeadsToTheCalendarTab)
{
    ASSERT_NE(v().home()->calendarHint(), nullptr);
    EXPECT_EQ(v().home()->calendarHint()->findChild<LineLabel*>(QStringLiteral("calendarText"))->text(),
        QStringLiteral("Kalender verbinden"));
    m().calendarText = QStringLiteral("Kein Zugriff");
    settle();
    EXPECT_EQ(v().home()->calendarHint()->findChild<LineLabel*>(QStringLiteral("calendarText"))->text(),
        QStringLiteral("Kein Zugriff"));
    QTest::mouseClick(v().home()->calendarHint(), Qt::LeftButton);
    EXPECT_EQ(m().preferencesTab(), QStringLiteral("Kalender"));
    EXPECT_EQ(m().route(), QStringLiteral("settings"));
}

TEST_F(ViewTest, QuickActionsButton)
{
    EXPECT_EQ(v().home()->quickActions()->toolTip(), QStringLiteral("Nur Schnellaktionen durchsuchen"));
    QTest::mouseClick(v().home()->quickActions(), Qt::LeftButton);
    EXPECT_EQ(m().route(), QStringLiteral("Schnellaktionen"));
    settle();
    EXPECT_TRUE(v().home()->isHidden());
    EXPECT_FALSE(v().breadcrumbs()->isHidden());
}
