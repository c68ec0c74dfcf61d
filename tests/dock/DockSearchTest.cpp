// The search in the dock: a strip's field takes the launcher's input, mirrors its
// query and page, and folds again; where the launcher opens above the dock; and
// the pin that keeps the fields open.
#include "dock/DockPrefs.h"
#include "dock/DockSearchPin.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
const ScreenInfo first { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };
const ScreenInfo second { "B", QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) };

class DockSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppShell(&shell);
        RunningApp app;
        app.pid = 500;
        app.name = QStringLiteral("Eins");
        app.bundleId = QStringLiteral("local.test.eins");
        app.bundlePath = QStringLiteral("/Applications/Eins.app");
        simWorkspace().addApp(app);
        simScreens().setScreens({ first, second });
        simScreens().setMouseLocation(QPointF(100, 100));
    }
    void TearDown() override
    {
        shelf.stop();
        setAppShell(nullptr);
    }

    void start(bool everyScreen = false)
    {
        DockPrefs::shelfAll.set(everyScreen);
        shelf.start(style);
        ASSERT_EQ(shelf.strips.size(), everyScreen ? 2 : 1);
    }
    ShelfStrip& strip(int index = 0) { return *shelf.strips.at(index); }

    TestEnv env;
    Model model;
    ShelfController shelf { &model };
    RecordingShell shell { &shelf };
};

TEST_F(DockSearchTest, TypingInTheDockIsTheLaunchersQueryUntilTheSearchEnds)
{
    start();
    ShelfStrip& s = strip();
    EXPECT_FALSE(s.field) << "collapsed, the search has no text field";
    EXPECT_FALSE(shelf.usesField());
    // The launcher is hidden on an old page: the search begins on the start page.
    model.route = QStringLiteral("jobs");
    model.query = QStringLiteral("alt");

    shelf.begin(&s);
    EXPECT_EQ(shelf.inputStrip, &s);
    EXPECT_TRUE(s.searchOpen);
    ASSERT_TRUE(s.field);
    EXPECT_TRUE(s.dockPanel()->editing);
    EXPECT_TRUE(model.dockInput());
    EXPECT_TRUE(shelf.usesField());
    EXPECT_EQ(model.route(), "");
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(shell.count("show"), 1);
    EXPECT_EQ(shell.calls.last(), "show");
    EXPECT_EQ(s.field->placeholderText(), "Suchen oder /Befehl");

    // Typed into the field, it is the launcher's query; the launcher's query comes
    // back into the field.
    QTest::keyClicks(s.field, QStringLiteral("term"));
    EXPECT_EQ(model.query(), "term");
    model.query = QStringLiteral("terminal");
    EXPECT_EQ(s.field->text(), "terminal");

    // On a page that is not plain the field shows nothing; the query stays.
    model.route = QStringLiteral("settings");
    shelf.updateQuery();
    EXPECT_EQ(s.field->text(), "");
    EXPECT_EQ(model.query(), "terminal");
    EXPECT_FALSE(shelf.usesField());
    const struct {
        const char* route;
        const char* placeholder;
    } pages[] = {
        { "", "Suchen oder /Befehl" },
        { "jobs", "Filtern …" },
        { "Schnellaktionen", "Aktionen durchsuchen …" },
        { "apps", "Filtern …" },
    };
    for (const auto& page : pages) {
        model.route = QString::fromUtf8(page.route);
        shelf.updateQuery();
        EXPECT_EQ(s.field->placeholderText(), QString::fromUtf8(page.placeholder)) << page.route;
    }
    model.route = QString();

    shelf.endSearch();
    EXPECT_FALSE(shelf.inputStrip);
    EXPECT_FALSE(s.searchOpen);
    EXPECT_FALSE(s.dockPanel()->editing);
    EXPECT_FALSE(model.dockInput());
    EXPECT_FALSE(s.field) << "the search folded again";
    EXPECT_FALSE(shelf.usesField());
    // Nothing to end twice.
    shelf.endSearch();
    EXPECT_FALSE(model.dockInput());
}

TEST_F(DockSearchTest, APinnedSearchStaysOpenAndOnlyEmpties)
{
    DockPrefs::shelfSearchPinned.set(true);
    start();
    ShelfStrip& s = strip();
    ASSERT_TRUE(s.field) << "pinned, the search is open from the start";
    QLineEdit* field = s.field;
    shelf.begin(&s);
    EXPECT_EQ(s.field, field) << "an open field is used as it is";
    QTest::keyClicks(s.field, QStringLiteral("ab"));
    EXPECT_EQ(model.query(), "ab");
    shelf.endSearch();
    EXPECT_EQ(s.field, field);
    EXPECT_EQ(s.field->text(), "");
    EXPECT_FALSE(s.searchOpen);
}

TEST_F(DockSearchTest, BeginAgainKeepsTheTextAndAnotherStripEndsTheFirst)
{
    start(true);
    shelf.begin(&strip(0));
    QTest::keyClicks(strip(0).field, QStringLiteral("mail"));
    // The launcher shows on a plain page: the same strip keeps its text.
    shelf.begin(&strip(0));
    ASSERT_TRUE(strip(0).field);
    EXPECT_EQ(strip(0).field->text(), "mail");
    EXPECT_EQ(model.query(), "mail");

    shelf.begin(&strip(1));
    EXPECT_EQ(shelf.inputStrip, &strip(1));
    EXPECT_FALSE(strip(0).searchOpen);
    EXPECT_FALSE(strip(0).field);
    EXPECT_FALSE(strip(0).dockPanel()->editing);
    ASSERT_TRUE(strip(1).field);
    EXPECT_TRUE(strip(1).dockPanel()->editing);
}

TEST_F(DockSearchTest, APromptBeingTypedOnlyBringsTheLauncherForward)
{
    start();
    model.route = QStringLiteral("Eingabe");
    model.draft = QStringLiteral("Fasse zusammen");
    shelf.begin(&strip());
    EXPECT_EQ(shell.calls, QStringList { "show" });
    EXPECT_EQ(model.route(), "Eingabe");
    EXPECT_EQ(model.draft(), "Fasse zusammen");
    EXPECT_FALSE(shelf.inputStrip);
    EXPECT_FALSE(strip().searchOpen);
    EXPECT_FALSE(model.dockInput());
}

TEST_F(DockSearchTest, TheLauncherOpensAboveTheStripUnderThePointer)
{
    start(true);
    EXPECT_EQ(shelf.anchor(), strip(0).panel.data());
    simScreens().setMouseLocation(QPointF(1500, 100));
    EXPECT_EQ(shelf.anchor(), strip(1).panel.data());
    // The typing strip wins over the pointer.
    shelf.begin(&strip(0));
    EXPECT_EQ(shelf.anchor(), strip(0).panel.data());
    shelf.endSearch();
    // Hidden on the pointer's screen: the first strip that shows.
    strip(1).panel->hide();
    EXPECT_EQ(shelf.anchor(), strip(0).panel.data());
    strip(0).panel->hide();
    EXPECT_EQ(shelf.anchor(), nullptr);
}

TEST_F(DockSearchTest, TheLauncherIsPlacedOverTheFieldInsideTheScreen)
{
    // A narrow second screen: centred over its field the launcher would reach
    // past the screen's left edge.
    simScreens().setScreens({ first, ScreenInfo { "B", QRectF(1440, 0, 500, 800), QRectF(1440, 0, 500, 800) } });
    QWidget launcher;
    launcher.resize(670, 565);
    start(true);
    for (int index : { 0, 1 }) {
        SCOPED_TRACE(index);
        ShelfStrip& s = strip(index);
        shelf.begin(&s);
        const QRectF field = s.anchorRect(std::nullopt);
        ASSERT_FALSE(field.isEmpty());
        shelf.position(&launcher, &s);
        // 15 points above the dock's panel.
        EXPECT_EQ(launcher.geometry().bottom() + 1, s.panel->geometry().top() - 15);
        const double centred = std::round(field.center().x() - 335);
        if (index == 0) {
            EXPECT_EQ(launcher.x(), centred);
        } else {
            EXPECT_LT(centred, 1446);
            EXPECT_EQ(launcher.x(), 1446) << "6 points inside the screen";
        }
    }
}

TEST_F(DockSearchTest, ThePinShowsTheSettingAndKeepsOrLetsGoTheInput)
{
    EXPECT_EQ(DockSearchPin::look(true).text, "Suche einklappen");
    EXPECT_EQ(DockSearchPin::look(true).symbol, "pin.fill");
    EXPECT_EQ(DockSearchPin::look(false).text, "Suche offen anpinnen");
    EXPECT_EQ(DockSearchPin::look(false).symbol, "pin");
    EXPECT_EQ(DockSearchPin::look(false).tint, QColor(Qt::white));

    start(true);
    shelf.begin(&strip(0));
    shell.calls.clear();
    const auto button = [this](int index) { return qobject_cast<DockSearchPin*>(strip(index).searchPin.data()); };
    ASSERT_TRUE(button(0) && button(1));
    EXPECT_EQ(button(1)->toolTip(), "Suche offen anpinnen");

    // Pinned on the strip that does not type: every button shows it, that strip's
    // search opens, and the launcher is left alone.
    button(1)->toggle();
    EXPECT_TRUE(DockPrefs::shelfSearchPinned.value());
    EXPECT_EQ(button(0)->toolTip(), "Suche einklappen");
    EXPECT_EQ(button(1)->toolTip(), "Suche einklappen");
    EXPECT_EQ(button(1)->accessibleName(), "Suche einklappen");
    EXPECT_TRUE(strip(1).field);
    EXPECT_TRUE(shell.calls.isEmpty());

    // Unpinned on the typing strip with a query: the typing goes on there.
    QTest::keyClicks(strip(0).field, QStringLiteral("x"));
    QTest::mouseClick(button(0), Qt::LeftButton);
    EXPECT_FALSE(DockPrefs::shelfSearchPinned.value());
    EXPECT_EQ(shell.calls, QStringList { "focus" });
    EXPECT_EQ(button(1)->toolTip(), "Suche offen anpinnen");
    EXPECT_FALSE(strip(1).field) << "the other strip's search folds";

    // Pinned and unpinned again with an empty query: the launcher hides.
    shell.calls.clear();
    button(0)->toggle();
    EXPECT_EQ(shell.calls, QStringList { "focus" });
    model.query = QString();
    shell.calls.clear();
    button(0)->toggle();
    EXPECT_EQ(shell.calls, QStringList { "hide" });

    // A button whose strip is gone shows the unpinned look and does nothing.
    DockPrefs::shelfSearchPinned.set(true);
    auto* gone = new ShelfStrip();
    DockSearchPin orphan(gone);
    delete gone;
    orphan.refresh();
    EXPECT_EQ(orphan.toolTip(), "Suche offen anpinnen");
    orphan.toggle();
    EXPECT_TRUE(DockPrefs::shelfSearchPinned.value());
}

} // namespace
