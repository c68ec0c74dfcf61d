#include "Screens.h"
#include "ViewsFixture.h"

#include "agents/ConversationBook.h"
#include "panel/views/Breadcrumbs.h"
#include "panel/views/Controls.h"

#include <QKeySequence>
#include <QMenu>
#include <QTest>

namespace {
QList<Breadcrumbs::Crumb> pages(int count)
{
    QList<Breadcrumbs::Crumb> result;
    for (int i = 1; i <= count; ++i)
        result.append({ QUuid::createUuid(), QStringLiteral("Seite %1").arg(i) });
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
        { 0, false, { "house", ">", "Jetzt" }, {} },
        { 1, false, { "house", ">", "Seite 1", ">", "Jetzt" }, {} },
        { 5, false, { "house", ">", "…", ">", "Seite 5", ">", "Jetzt" },
            { "Seite 1", "Seite 2", "Seite 3", "Seite 4" } },
        { 5, true, { "house", ">", "…", ">", "Seite 4", ">", "Seite 5", ">", "Jetzt" },
            { "Seite 1", "Seite 2", "Seite 3" } },
        { 2, true, { "house", ">", "Seite 1", ">", "Seite 2", ">", "Jetzt" }, {} },
    };
    for (const Case& c : cases) {
        Breadcrumbs trail;
        trail.apply({ pages(c.remembered), QStringLiteral("Jetzt"), c.wide });
        EXPECT_EQ(trail.items(), c.items) << c.remembered << c.wide;
        EXPECT_EQ(menuEntries(trail), c.menu) << c.remembered << c.wide;
        EXPECT_EQ(trail.maximumWidth(), c.wide ? 385 : 220);
    }
}

TEST(BreadcrumbsTrail, ButtonsCallHomeAndReturn)
{
    Breadcrumbs trail;
    const QList<Breadcrumbs::Crumb> history = pages(5);
    trail.apply({ history, QStringLiteral("Jetzt"), false });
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
    EXPECT_EQ(calls, (QStringList { "home", "Seite 5", "Seite 2" }));
}

TEST(BreadcrumbsTrail, LongTitleIsCutInTheMiddle)
{
    Breadcrumbs trail;
    const QString title = QStringLiteral("Ein sehr langer Seitentitel mit vielen Wörtern am Ende");
    trail.apply({ { { QUuid::createUuid(), title } }, QStringLiteral("Jetzt"), false });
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

// Page titles come from plug-ins, files and chats: they show as they are written.
// An "&" marks no mnemonic (no Alt key of a crumb, the menu shows the "&"), and a title that looks like markup shows
// its marks in the tips.
TEST(BreadcrumbsTrail, TitlesArePlainText)
{
    const QList<Breadcrumbs::Crumb> history = { { QUuid::createUuid(), QStringLiteral("Forschung & Entwicklung") },
        { QUuid::createUuid(), QStringLiteral("F&E") }, { QUuid::createUuid(), QStringLiteral("<b>Fett</b> & Co") },
        { QUuid::createUuid(), QStringLiteral("A&B") } };
    Breadcrumbs trail;
    trail.apply({ history, QStringLiteral("<i>Bericht</i>.html"), false });
    QStringList returned;
    trail.onReturn = [&](const QUuid& id) {
        for (const auto& crumb : history)
            if (crumb.id == id)
                returned << crumb.label;
    };
    trail.show();
    drainEvents();

    ASSERT_EQ(trail.crumbs().size(), 1);
    PlainButton* crumb = trail.crumbs().first();
    EXPECT_EQ(crumb->text(), QStringLiteral("A&B"));
    EXPECT_TRUE(crumb->shortcut().isEmpty()) << crumb->shortcut().toString().toStdString();
    EXPECT_EQ(shownTip(crumb->toolTip()), QStringLiteral("Zurück zu A&B"));
    EXPECT_EQ(shownTip(trail.current()->toolTip()), QStringLiteral("<i>Bericht</i>.html"));

    const QList<QAction*> entries = trail.menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shownTitle(entries[i]->text()), history[i].label);
        EXPECT_TRUE(QKeySequence::mnemonic(entries[i]->text()).isEmpty()) << entries[i]->text().toStdString();
    }
    trail.menu()->actions().at(2)->trigger();
    EXPECT_EQ(returned, QStringList { QStringLiteral("<b>Fett</b> & Co") });

    // The tips of the crumbs of a wide trail too.
    Breadcrumbs wide;
    wide.apply({ history, QStringLiteral("Jetzt"), true });
    ASSERT_EQ(wide.crumbs().size(), 2);
    EXPECT_EQ(shownTip(wide.crumbs().first()->toolTip()), QStringLiteral("Zurück zu <b>Fett</b> & Co"));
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
