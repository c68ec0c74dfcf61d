// The workspace bar and the focus glow, on a live session of sim windows: where
// the panels go, what the bar shows, what its buttons send, and when the glow
// shows and goes.
#include "SessionFixture.h"

#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/sim/SimWorkspace.h"
#include "tiling/internal/TilingBar.h"

#include "Input.h"
#include "support/RecordingShell.h"
#include <QAbstractButton>
#include <QApplication>

namespace {

class SurfaceTest : public SessionFixture {
protected:
    // A live session with `count` windows of an application in front.
    QList<SimWindow> live(int count)
    {
        RunningApp editor = app(501, "com.example.Editor");
        editor.bundlePath = QStringLiteral("/Applications/Editor.app");
        simWorkspace().addApp(editor);
        QImage icon(40, 40, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        simWorkspace().setIcon(editor.bundlePath, icon);
        simWorkspace().activate(501);
        const QList<SimWindow> made = windows(501, count);
        startTiling();
        return made;
    }
    // All windows of the current workspace in one tabbed column, focus on `focus`.
    void tabbedColumn(const QList<SimWindow>& w, int focus, TilingDesktop::Layout layout)
    {
        TilingDesktop desk = session->desk();
        TilingStrip strip;
        TilingStrip::Column column = TilingStrip::Column::holding(w[0].number);
        for (int i = 1; i < w.size(); ++i)
            column.ids.append(w[i].number);
        column.tabs = true;
        column.last = w[focus].number;
        strip.columns = { column };
        strip.focus = w[focus].number;
        desk.spaces[desk.index] = strip;
        desk.modes[desk.index] = layout;
        session->setDesk(desk);
        session->apply(false, false);
        settle();
    }
    Panel& bar() { return *session->surface.bars().at(0); }
    TilingBar& barView()
    {
        auto* host = qobject_cast<WorkspaceHost*>(bar().contentView());
        EXPECT_NE(host, nullptr);
        return *host->rootView();
    }
};

TEST_F(SurfaceTest, TheBarIsCentredBelowTheTopAndGrowsWithTheTabs)
{
    const QList<SimWindow> w = live(7);
    ASSERT_EQ(session->surface.bars().size(), 1u);
    EXPECT_TRUE(bar().isVisible());
    // The usable area is (0, 25, 1440, 875): centred, 3 points below its top.
    EXPECT_EQ(bar().frame(), QRectF(QRect(506, 28, 429, 32)));
    EXPECT_TRUE(barView().tabButtons().isEmpty());

    struct Case {
        TilingDesktop::Layout layout;
        int tabs;
        int width;
    };
    for (const Case& c : { Case { TilingDesktop::Layout::columns, 5, 564 },
             Case { TilingDesktop::Layout::rows, 0, 429 }, Case { TilingDesktop::Layout::split, 0, 429 } }) {
        SCOPED_TRACE(int(c.layout));
        tabbedColumn(w, 1, c.layout);
        EXPECT_EQ(bar().width(), c.width);
        EXPECT_NEAR(bar().frame().center().x(), 720, 0.5);
        EXPECT_EQ(barView().tabButtons().size(), c.tabs);
        // The controls' capsule is one point narrower than the panel.
        EXPECT_EQ(barView().capsule()->width(), c.width - 1);
    }
}

TEST_F(SurfaceTest, ATabWithoutIconIsLeftOutAndTheCapsuleStaysCentred)
{
    const QList<SimWindow> w = live(2);
    app(502, "com.example.Plain");
    const SimWindow plain = window(502, QString(), QRectF(100, 100, 500, 400));
    session->scan(false);
    settle();
    ASSERT_TRUE(session->windows.contains(plain.number));
    tabbedColumn({ w[0], plain, w[1] }, 0, TilingDesktop::Layout::columns);
    EXPECT_EQ(bar().width(), 429 + 3 * 27);
    ASSERT_EQ(barView().tabButtons().size(), 2);
    EXPECT_EQ(barView().capsule()->width(), 428 + 2 * 27);
    EXPECT_NEAR(barView().capsule()->geometry().center().x(), bar().width() / 2.0, 1);
    EXPECT_EQ(barView().tabButtons()[0]->accessibleName(), session->windows.value(w[0].number)->info.title);
    // A tab goes to its window.
    click(barView().tabButtons()[1]);
    settle();
    EXPECT_EQ(session->desk().strip().focus, w[1].number);
}

TEST_F(SurfaceTest, WorkspaceButtonsShowTheCurrentOneAndADotWhereWindowsAre)
{
    const QList<SimWindow> w = live(3);
    perform("move-to-workspace 7");
    perform("switch-workspace 1");
    perform("move-to-workspace 4");
    const QList<QAbstractButton*> buttons = barView().workspaceButtons();
    ASSERT_EQ(buttons.size(), 10);
    QStringList dots, selected;
    for (int i = 0; i < 10; ++i) {
        if (buttons[i]->property("dot").toBool())
            dots << TilingBar::workspaceLabel(i);
        if (buttons[i]->isChecked())
            selected << TilingBar::workspaceLabel(i);
    }
    EXPECT_EQ(dots, (QStringList { "1", "4", "7" }));
    EXPECT_EQ(selected, QStringList { "4" });
    EXPECT_EQ(buttons[1]->toolTip(), "Bereich 2 · 0 Fenster · ⇧-Klick nimmt das aktuelle Fenster mit");
    EXPECT_EQ(buttons[0]->toolTip(), "Bereich 1 · 1 Fenster · ⇧-Klick nimmt das aktuelle Fenster mit");
    EXPECT_EQ(buttons[6]->accessibleName(), "Arbeitsbereich 7, 1 Fenster");
    // A workspace without a layout of its own marks the columns.
    const QList<QAbstractButton*> layouts = barView().layoutButtonsShown();
    ASSERT_EQ(layouts.size(), 3);
    EXPECT_TRUE(layouts[0]->isChecked());
    EXPECT_EQ(layouts[0]->toolTip(), "Spalten");
    EXPECT_FALSE(layouts[1]->isChecked() || layouts[2]->isChecked());
}

// Every window event ends in a pass; the bar is built again only when what it
// shows changed, and a new number of windows in a workspace that keeps its dot
// is told by the buttons as they are.
TEST_F(SurfaceTest, ThePassesKeepTheBarUntilWhatItShowsChanges)
{
    const QList<SimWindow> w = live(3);
    TilingBar* first = &barView();
    session->apply(false, false);
    settle();
    EXPECT_EQ(&barView(), first);

    // One window less in the first workspace: its dot stays, its count goes down.
    perform("move-to-workspace 4");
    perform("switch-workspace 1");
    EXPECT_NE(&barView(), first) << "the current workspace and a new dot show";
    TilingBar* second = &barView();
    session->remove(*session->desk().strip().focus);
    session->apply(false, false);
    settle();
    EXPECT_EQ(&barView(), second);
    EXPECT_EQ(
        barView().workspaceButtons()[0]->toolTip(), "Bereich 1 · 1 Fenster · ⇧-Klick nimmt das aktuelle Fenster mit");
    EXPECT_EQ(barView().workspaceButtons()[0]->accessibleName(), "Arbeitsbereich 1, 1 Fenster");
    EXPECT_TRUE(barView().workspaceButtons()[0]->property("dot").toBool());

    // The last one goes: the dot goes with it.
    session->remove(*session->desk().strip().focus);
    session->apply(false, false);
    settle();
    EXPECT_FALSE(barView().workspaceButtons()[0]->property("dot").toBool());
    EXPECT_EQ(barView().workspaceButtons()[0]->accessibleName(), "Arbeitsbereich 1, 0 Fenster");
}

TEST_F(SurfaceTest, BarClicksSendTheirCommandsOnTheBarsDisplay)
{
    const QList<SimWindow> w = live(3);
    const qint64 focused = *session->desk().strip().focus;
    session->screen = 0;

    click(barView().workspaceButtons()[9]);
    settle();
    EXPECT_EQ(session->desk().index, 9);
    click(barView().workspaceButtons()[0]);
    settle();
    EXPECT_EQ(session->desk().index, 0);

    // Shift takes the focused window along.
    click(barView().workspaceButtons()[2], Qt::ShiftModifier);
    settle();
    EXPECT_EQ(session->desk().index, 2);
    EXPECT_TRUE(space(2).holds(focused));
    EXPECT_FALSE(space(0).holds(focused));

    click(barView().layoutButtonsShown()[1]);
    settle();
    EXPECT_EQ(session->desk().layout(), TilingDesktop::Layout::rows);
    EXPECT_TRUE(barView().layoutButtonsShown()[1]->isChecked());

    RecordingShell shell;
    InstalledShell installed { shell };
    Model model;
    session->model = &model;
    click(barView().overviewButton());
    settle();
    EXPECT_EQ(model.pageParam, "overview");
    EXPECT_TRUE(shell.visible);
    session->model = nullptr;
}

TEST_F(SurfaceTest, TheBarFollowsTheSwitchAndGoesWithTheSession)
{
    live(2);
    Panel* first = session->surface.bars().at(0).get();
    TilingPrefs::tilingBarOff.set(true);
    session->apply(false, false);
    settle();
    EXPECT_FALSE(first->isVisible());
    // The layout gives up no room for a bar that is off.
    EXPECT_EQ(session->layoutArea(0).top(), 25 + session->gap());
    TilingPrefs::tilingBarOff.set(false);
    session->apply(false, false);
    settle();
    ASSERT_EQ(session->surface.bars().size(), 1u);
    EXPECT_EQ(session->surface.bars().at(0).get(), first);
    EXPECT_TRUE(first->isVisible());
    session->stop(true);
    settle();
    EXPECT_TRUE(session->surface.bars().empty());
    EXPECT_EQ(session->surface.glow(), nullptr);
}

TEST_F(SurfaceTest, TheGlowFramesTheFocusedWindowOfTheFrontApplication)
{
    simScreens().setScreens(
        { ScreenInfo { QStringLiteral("Eingebaut"), QRectF(0, 0, 1728, 1117), QRectF(0, 25, 1728, 1092) } });
    const QList<SimWindow> w = live(2);
    const qint64 id = w[0].number;
    session->surface.highlight(QRectF(100, 50, 800, 600), id);
    Panel* glow = session->surface.glow();
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->isVisible());
    EXPECT_EQ(glow->frame(), QRectF(98, 48, 804, 604));
    EXPECT_EQ(TilingSurface::bottomLeft(glow->frame(), 1117), QRectF(98, 465, 804, 604));
    EXPECT_TRUE(glow->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Every reason not to show it hides the one that shows.
    app(600, "com.example.Other");
    const SimWindow foreign = window(600, "Fremd", QRectF(0, 0, 400, 300));
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        { "no frame", [&] { session->surface.highlight(std::nullopt, id); } },
        { "no number", [&] { session->surface.highlight(QRectF(0, 0, 10, 10), std::nullopt); } },
        { "empty frame", [&] { session->surface.highlight(QRectF(10, 10, 0, 0), id); } },
        { "not managed", [&] { session->surface.highlight(QRectF(0, 0, 400, 300), foreign.number); } },
        { "not in front",
            [&] {
                simWorkspace().activate(600);
                session->surface.highlight(QRectF(0, 0, 400, 300), id);
                simWorkspace().activate(501);
            } },
        { "switched off",
            [&] {
                TilingPrefs::tilingNoGlow.set(true);
                session->surface.highlight(QRectF(0, 0, 400, 300), id);
                TilingPrefs::tilingNoGlow.set(false);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->surface.highlight(QRectF(100, 50, 800, 600), id);
        ASSERT_TRUE(glow->isVisible());
        c.call();
        EXPECT_FALSE(glow->isVisible());
    }
}

TEST_F(SurfaceTest, TheGlowGoesAFlashAfterTheLastHighlight)
{
    const QList<SimWindow> w = live(1);
    session->surface.highlight(QRectF(100, 100, 600, 400), w[0].number);
    Panel* glow = session->surface.glow();
    ASSERT_NE(glow, nullptr);
    env.clock().advance(0.5);
    session->surface.highlight(QRectF(100, 100, 600, 400), w[0].number);
    env.clock().advance(0.5);
    EXPECT_TRUE(glow->isVisible());
    env.clock().advance(0.34);
    EXPECT_TRUE(glow->isVisible());
    env.clock().advance(0.02);
    EXPECT_FALSE(glow->isVisible());
}

} // namespace
