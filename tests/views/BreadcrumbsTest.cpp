#include "ViewsFixture.h"

#include "agents/ConversationBook.h"
#include "panel/views/Breadcrumbs.h"
#include "panel/views/Controls.h"

#include <QMenu>
#include <QTest>

namespace {
QList<Breadcrumbs::Crumb> pages(int count)
{
    QList<Breadcrumbs::Crumb> result;
    for (int i = 1; i <= count; ++i)
        result.append({QUuid::createUuid(), QStringLiteral("Seite %1").arg(i)});
    return result;
}
QStringList menuEntries(const Breadcrumbs& trail)
{
    QStringList result;
    if (trail.menu())
        for (QAction* action : trail.menu()->actions())
            result << action->text();
    return result;
}
} // namespace

TEST(BreadcrumbsTrail, RememberedPages)
{
    struct Case {
        int remembered;
        bool wide;
        QStringList items;
        QStringList menu;
    };
    const Case cases[] = {
        {0, false, {"house", ">", "Jetzt"}, {}},
        {1, false, {"house", ">", "Seite 1", ">", "Jetzt"}, {}},
        {5, false, {"house", ">", "…", ">", "Seite 5", ">", "Jetzt"}, {"Seite 1", "Seite 2", "Seite 3", "Seite 4"}},
        {5, true, {"house", ">", "…", ">", "Seite 4", ">", "Seite 5", ">", "Jetzt"}, {"Seite 1", "Seite 2", "Seite 3"}},
        {2, true, {"house", ">", "Seite 1", ">", "Seite 2", ">", "Jetzt"}, {}},
    };
    for (const Case& c : cases) {
        Breadcrumbs trail;
        trail.apply({pages(c.remembered), QStringLiteral("Jetzt"), c.wide});
        EXPECT_EQ(trail.items(), c.items) << c.remembered << c.wide;
        EXPECT_EQ(menuEntries(trail), c.menu) << c.remembered << c.wide;
        EXPECT_EQ(trail.maximumWidth(), c.wide ? 385 : 220);
    }
}

TEST(BreadcrumbsTrail, ButtonsCallHomeAndReturn)
{
    Breadcrumbs trail;
    const QList<Breadcrumbs::Crumb> history = pages(5);
    trail.apply({history, QStringLiteral("Jetzt"), false});
    QStringList calls;
    trail.onHome = [&] { calls << QStringLiteral("home"); };
    trail.onReturn = [&](const QUuid& id) {
        for (const auto& crumb : history)
            if (crumb.id == id)
                calls << crumb.label;
    };
    EXPECT_EQ(trail.home()->accessibleName(), QStringLiteral("Startseite"));
    EXPECT_EQ(trail.home()->toolTip(), QStringLiteral("Zur Startseite"));
    EXPECT_EQ(trail.more()->accessibleName(), QStringLiteral("Weitere Seiten"));
    trail.show();
    QTest::mouseClick(trail.home(), Qt::LeftButton);
    QTest::mouseClick(trail.crumbs().first(), Qt::LeftButton);
    trail.menu()->actions().at(1)->trigger();
    EXPECT_EQ(calls, (QStringList{"home", "Seite 5", "Seite 2"}));
}

TEST(BreadcrumbsTrail, LongTitleIsCutInTheMiddle)
{
    Breadcrumbs trail;
    const QString title = QStringLiteral("Ein sehr langer Seitentitel mit vielen Wörtern am Ende");
    trail.apply({{{QUuid::createUuid(), title}}, QStringLiteral("Jetzt"), false});
    trail.show();
    PlainButton* crumb = trail.crumbs().first();
    EXPECT_LE(crumb->width(), 98);
    EXPECT_EQ(crumb->height(), 26);
    EXPECT_EQ(crumb->toolTip(), QStringLiteral("Zurück zu ") + title);
    const QString shown = crumb->shownText();
    EXPECT_NE(shown, title);
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Ein")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("e")));
    EXPECT_EQ(trail.current()->toolTip(), QStringLiteral("Jetzt"));
}

// The trail as the model drives it: pages opened one after another, and the
// house button back to the start page without any history left behind.
TEST_F(ViewTest, TrailFollowsTheHistory)
{
    m().go(QStringLiteral("apps"));
    m().go(QStringLiteral("files"));
    settle();
    ASSERT_FALSE(v().breadcrumbs()->isHidden());
    const QStringList items = v().breadcrumbs()->items();
    EXPECT_EQ(items.first(), QStringLiteral("house"));
    EXPECT_EQ(items.last(), m().navigationTitle());
    QTest::mouseClick(v().breadcrumbs()->home(), Qt::LeftButton);
    EXPECT_EQ(m().route(), QString());
    EXPECT_TRUE(m().history().isEmpty());
    settle();
    EXPECT_TRUE(v().breadcrumbs()->isHidden());
}

TEST_F(ViewTest, ChatTitleFollowsTheConversation)
{
    m().reset(QStringLiteral("Chat"), true, std::nullopt);
    settle();
    EXPECT_EQ(v().breadcrumbs()->items().last(), QStringLiteral("Chat"));
    Conversation& talk = m().conversations->start(QStringLiteral("Reiseplanung"), QStringLiteral("codex"));
    settle();
    EXPECT_EQ(v().breadcrumbs()->items().last(), QStringLiteral("Reiseplanung"));
    talk.title = QStringLiteral("Reise nach Rom");
    Q_EMIT m().conversations->changed();
    settle();
    EXPECT_EQ(v().breadcrumbs()->items().last(), QStringLiteral("Reise nach Rom"));
}
