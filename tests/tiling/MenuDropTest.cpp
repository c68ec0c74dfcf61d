// The menus of a window's application at the pointer, and window cards dropped
// onto windows and workspace numbers.
#include "SessionFixture.h"

#include <QAction>
#include <QMenu>

namespace {

class MenuTest : public SessionFixture {
protected:
    // An application whose menu bar holds the system menu and then `titles` (an
    // empty title is a menu without a readable one).
    void menuBar(qint32 pid, const QStringList& titles)
    {
        const AXElement bar { pid, 9000 };
        simAccessibility().put(simAccessibility().application(pid), QStringLiteral("AXMenuBar"), bar);
        QList<AXElement> items { AXElement { pid, 9001 } };
        simAccessibility().put(items.first(), AX::title, QStringLiteral("Apple"));
        for (int i = 0; i < titles.size(); ++i) {
            items.append(AXElement { pid, quint64(9002 + i) });
            if (!titles[i].isEmpty())
                simAccessibility().put(items.last(), AX::title, titles[i]);
        }
        simAccessibility().put(bar, QStringLiteral("AXChildren"), items);
    }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (QAction* action : session->surface.menu()->actions())
            titles.append(action->text());
        return titles;
    }
};

TEST_F(MenuTest, TheApplicationsMenusPopUpAndPressTheChosenOne)
{
    app(501, QStringLiteral("com.example.Editor"));
    windows(501, 2);
    menuBar(501, { QStringLiteral("Ablage"), QString(), QStringLiteral("Bearbeiten") });
    startTiling();
    perform(QStringLiteral("open-menu-anywhere"));
    ASSERT_NE(session->surface.menu(), nullptr);
    EXPECT_EQ(shownTitles(), (QStringList { "Ablage", "Bearbeiten" }));
    EXPECT_TRUE(session->surface.menu()->isVisible());

    session->surface.menu()->actions().last()->trigger();
    EXPECT_TRUE(waitUntil([] { return simAccessibility().log().contains(QStringLiteral("perform 9004 AXPress")); }))
        << simAccessibility().log().join(", ").toStdString();
    EXPECT_FALSE(simAccessibility().log().contains(QStringLiteral("perform 9002 AXPress")));
}

TEST_F(MenuTest, OnlyTheSystemMenuGivesAnEmptyMenuAndNoMenuBarNone)
{
    app(501, QStringLiteral("com.example.Editor"));
    app(502, QStringLiteral("com.example.Plain"));
    const SimWindow plain = window(502, QStringLiteral("Ohne"), QRectF(40, 60, 600, 400));
    windows(501, 1);
    startTiling();
    ASSERT_EQ(session->desk().strip().focus, qint64(plain.number));
    perform(QStringLiteral("open-menu-anywhere"));
    EXPECT_EQ(session->surface.menu(), nullptr) << "a menu bar that cannot be read shows nothing";

    menuBar(502, {});
    perform(QStringLiteral("open-menu-anywhere"));
    ASSERT_NE(session->surface.menu(), nullptr);
    EXPECT_TRUE(session->surface.menu()->actions().isEmpty());
}

TEST_F(MenuTest, AMenuOfAStoppedSessionNeverShows)
{
    app(501, QStringLiteral("com.example.Editor"));
    windows(501, 1);
    menuBar(501, { QStringLiteral("Ablage") });
    startTiling();
    session->showMenu(*session->windows.first());
    session->stop(false);
    settle();
    EXPECT_EQ(session->surface.menu(), nullptr);
}

class DropTest : public SessionFixture {
protected:
    QList<SimWindow> live()
    {
        simScreens().setScreens({ mainScreen(),
            ScreenInfo { QStringLiteral("Zweiter"), QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) } });
        app(501, QStringLiteral("com.example.Editor"));
        QList<SimWindow> made = windows(501, 3);
        made.append(window(501, QStringLiteral("Rechts"), QRectF(1600, 100, 600, 400)));
        made.append(window(501, QStringLiteral("Rechts 2"), QRectF(1700, 150, 600, 400)));
        startTiling();
        return made;
    }
    qint64 n(const SimWindow& w) const { return qint64(w.number); }
};

TEST_F(DropTest, RefusesWhatIsNotACardOfThisSession)
{
    const QList<SimWindow> w = live();
    const QString epoch = session->epoch.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(session->dragPayload(n(w[0])), epoch + ":" + QString::number(n(w[0])));
    const QString stale = session->dragPayload(n(w[0]));
    session->stop(false);
    settle();
    startTiling();
    const QList<TilingDesktop> before = session->layouts;
    const struct {
        QString payload;
        std::optional<qint64> on;
        std::optional<int> space;
    } refused[] = {
        { stale, std::nullopt, 1 }, // from before the restart
        { session->epoch.toString(QUuid::WithoutBraces) + ":" + QString::number(n(w[0])), std::nullopt, 1 },
        { session->dragPayload(n(w[0])) + ":7", std::nullopt, 1 },
        { session->epoch.toString(QUuid::WithoutBraces).toUpper() + ":x1", std::nullopt, 1 },
        { session->epoch.toString(QUuid::WithoutBraces).toUpper() + ":1 ", std::nullopt, 1 },
        { session->dragPayload(424242), std::nullopt, 1 }, // not managed
        { session->dragPayload(n(w[1])), n(w[1]), std::nullopt }, // onto itself
        { session->dragPayload(n(w[1])), 424242, std::nullopt }, // onto no window
        { session->dragPayload(n(w[1])), std::nullopt, 10 },
        { session->dragPayload(n(w[1])), std::nullopt, -1 },
        { session->dragPayload(n(w[1])), std::nullopt, std::nullopt },
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(session->drop(c.payload, c.on, c.space)) << c.payload.toStdString();
        EXPECT_EQ(session->layouts, before) << c.payload.toStdString();
    }
    // Empty pieces do not count: the leading colon is no piece.
    EXPECT_TRUE(session->drop(":" + session->dragPayload(n(w[1])), std::nullopt, 1));
}

TEST_F(DropTest, OntoAWindowOfTheOtherDisplayJoinsItsColumnInColumns)
{
    const QList<SimWindow> w = live();
    ASSERT_TRUE(session->layouts[1].ids().contains(n(w[3])));
    session->layouts[1].modes[0] = TilingDesktop::Layout::rows;
    const int screenBefore = session->screen;
    EXPECT_TRUE(session->drop(session->dragPayload(n(w[1])), n(w[3]), std::nullopt));
    settle();
    const TilingDesktop& right = session->layouts[1];
    EXPECT_EQ(right.layoutOf(0), TilingDesktop::Layout::columns);
    const std::optional<int> column = right.spaces[0].column(n(w[3]));
    ASSERT_TRUE(column);
    EXPECT_EQ(right.spaces[0].columns[*column].ids, (QList<qint64> { n(w[3]), n(w[1]) }));
    EXPECT_EQ(right.spaces[0].focus, n(w[1]));
    EXPECT_EQ(right.spaces[0].columns[*column].last, n(w[1]));
    EXPECT_FALSE(session->layouts[0].ids().contains(n(w[1])));
    // Neither the current display nor any workspace shown changes.
    EXPECT_EQ(session->screen, screenBefore);
    EXPECT_EQ(right.index, 0);
    EXPECT_TRUE(QRectF(1440, 0, 1280, 800).contains(frameOf(w[1])));
}

TEST_F(DropTest, FloatingAndScratchpadWindowsDroppedOnANumberAreTiledThere)
{
    const QList<SimWindow> w = live();
    perform(QStringLiteral("scratchpad assign 4"));
    perform(QStringLiteral("scratchpad toggle 4"));
    ASSERT_TRUE(session->scratch.value(4).contains(n(w[0])));
    session->detach(n(w[1]));
    settle();
    ASSERT_TRUE(session->free.contains(n(w[1])));

    EXPECT_TRUE(session->drop(session->dragPayload(n(w[0])), std::nullopt, 2));
    EXPECT_TRUE(session->drop(session->dragPayload(n(w[1])), std::nullopt, 2));
    settle();
    EXPECT_TRUE(session->scratch.value(4).isEmpty());
    EXPECT_FALSE(session->free.contains(n(w[1])));
    EXPECT_EQ(space(2).ids(), (QList<qint64> { n(w[0]), n(w[1]) }));
    EXPECT_EQ(session->desk().index, 0);
    // On a workspace that does not show, it is parked until that one shows.
    EXPECT_TRUE(minimized(w[0]));
    EXPECT_TRUE(minimized(w[1]));
    perform(QStringLiteral("switch-workspace 3"));
    EXPECT_FALSE(minimized(w[1]));
}

} // namespace
