// The window overview: its cards follow the page's window rows, thumbnails are
// taken at most 24 at a time at their fitted size, cards dropped on numbers and on
// other cards reach the session, and the zoom keeps 2 to 5 columns.
#include "Input.h"
#include "SessionFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "panel/views/EmbeddedViews.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "tiling/internal/TilingOverview.h"
#include "tools/QuickTools.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// open() prepares everything the overview reads, then builds it: an application with an icon,
// windows with pictures, a live session in the wanted layout and a model that points at the
// overview page. Tests then act on the view through clicks, drops and gestures and check the
// session, or change the model and check the cards. Widgets found through card() belong to the
// current cards, so they are looked up again after a change.
class OverviewTest : public SessionFixture {
protected:
    OverviewTest()
    {
        // The empty deleter lends the session to the model, while the base fixture goes on owning
        // it.
        model->features->tiling = Owned<TilingSession>(session.get(), [](TilingSession*) {});
        // Maps the command "wm" to the tiling plugin, since open() sends the model to that route.
        editRegistry([](Plugins::Tables& tables) {
            tables.commands.insert(QStringLiteral("wm"), tables.active.value(QStringLiteral("tiling")));
        });
    }
    ~OverviewTest() override
    {
        // The view was built on references to both the model and the session, so it has to go
        // before either of them is taken apart.
        view.reset();
        model->features->tiling = noOwned<TilingSession>();
        model.reset();
    }
    // A live session of `count` windows of one application and the overview on it.
    QList<SimWindow> open(int count, const QString& layout = QStringLiteral("niri"))
    {
        RunningApp editor = app(501, "com.example.Editor");
        editor.bundlePath = QStringLiteral("/Applications/Editor.app");
        // The application is added a second time, now with a bundle path. The icon below is filed
        // under that same path.
        simWorkspace().addApp(editor);
        QImage icon(72, 72, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        simWorkspace().setIcon(editor.bundlePath, icon);
        const QList<SimWindow> made = windows(501, count);
        for (const SimWindow& w : made) {
            // Each picture has the size of its window's frame, so the captured thumbnail's size
            // follows from the window's proportions. The pictures have to be in place before the
            // view exists and starts to capture.
            QImage shot(int(w.frame.width()), int(w.frame.height()), QImage::Format_ARGB32);
            shot.fill(Qt::green);
            simScreenCapture().setWindowImage(w.number, shot);
        }
        startTiling();
        perform(QStringLiteral("set-workspace-layout ") + layout);
        // Commands hide the panel; the overview shows in it.
        shell.visible = panelShown;
        session->model = model.get();
        model->route = QStringLiteral("wm");
        model->activeTool = QStringLiteral("wm");
        // Route, tool and page parameter are set before the view is built, so that it finds the
        // window rows from the start.
        model->pageParam = QStringLiteral("overview");
        view = std::make_unique<TilingOverview>(*model, *session);
        view->resize(640, 480);
        view->show();
        // Thumbnails arrive after the constructor has returned. Until loading is done, images()
        // may hold fewer than it will in the end.
        waitUntil([this] { return view->loadingDone(); }, 5);
        return made;
    }
    // A text dropped onto a widget, the way a drag would deliver it.
    static bool drop(QWidget* target, const QString& text)
    {
        // The data lives on the stack, which is enough because sendEvent delivers both events
        // before it returns.
        QMimeData data;
        data.setText(text);
        const QPointF at = QRectF(target->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drop is sent even when the enter event was refused, so the drop handler has to turn
        // down a bad payload by itself. A QDropEvent starts out ignored, so true means that the
        // target accepted it.
        QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    QWidget* card(qint64 window) const
    {
        // Null means that the window has no card at the moment.
        for (const auto& c : view->cards())
            if (c.window == window)
                return c.widget;
        return nullptr;
    }

    RecordingShell shell;
    InstalledShell installed { shell };
    // open() copies this to the shell just before building the view, so a test that wants a hidden
    // panel clears it before calling open().
    bool panelShown = true;
    std::unique_ptr<Model> model = std::make_unique<Model>();
    std::unique_ptr<TilingOverview> view;
};

// The smaller of the two scales decides. For 1600 × 1000 that is 240 / 1000 = 0.24 rather than 400
// / 1600 = 0.25, which gives 384 × 240.
TEST(OverviewSizes, ThumbnailsFitTheBoxAndHaveEvenSides)
{
    struct Case {
        QSizeF points;
        QSize pixels;
    };
    // The other rows cover the edges. A window of 100 × 40 is enlarged four times. 401 × 241
    // scales to about 399.3 × 240, and the width goes down to the even 398. Sides that would come
    // to nothing are held at 2, for an empty window as well as for the height of 5000 × 1.
    for (const Case& c : { Case { { 1600, 1000 }, { 384, 240 } }, Case { { 800, 1200 }, { 160, 240 } },
             Case { { 100, 40 }, { 400, 160 } }, Case { { 401, 241 }, { 398, 240 } }, Case { { 0, 0 }, { 2, 2 } },
             Case { { 5000, 1 }, { 400, 2 } } })
        EXPECT_EQ(TilingOverview::thumbnailSize(c.points), c.pixels) << c.points.width() << "x" << c.points.height();
    EXPECT_EQ(TilingOverview::thumbnailHeight(2), 127);
    EXPECT_EQ(TilingOverview::thumbnailHeight(3), 85);
    EXPECT_EQ(TilingOverview::thumbnailHeight(4), 63);
    EXPECT_EQ(TilingOverview::thumbnailHeight(5), 51);
}

// A frame of 600 × 400 is limited by its height: 240 / 400 = 0.6 is less than 400 / 600, so the
// picture becomes 360 × 240.
TEST_F(OverviewTest, OneCardPerManagedWindowWithItsThumbnail)
{
    const QList<SimWindow> w = open(4);
    ASSERT_EQ(view->cards().size(), 4);
    ASSERT_EQ(view->images().size(), 4);
    // Captured at the size that fits the window into 400 × 240 (600 × 400 points).
    EXPECT_EQ(view->images().value(w[0].number).size(), QSize(360, 240));
    EXPECT_FALSE(view->emptyText()->isVisible());
    for (const auto& c : view->cards()) {
        const auto* title = c.widget->findChild<QLabel*>("title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), session->windows.value(c.window)->info.title);
    }
    // The selected row's card is outlined.
    model->selected = 2;
    drainEvents();
    // Compared for every card, so this also fails when an earlier outline stays behind on a card
    // that is no longer selected.
    for (const auto& c : view->cards())
        EXPECT_EQ(c.widget->property("outlined").toBool(), c.row == 2) << c.row;
}

// All 30 windows get a card, but six of them have to do without a picture.
TEST_F(OverviewTest, NoMoreThanTwentyFourThumbnailsARun)
{
    open(30, QStringLiteral("rows"));
    EXPECT_EQ(view->cards().size(), 30);
    EXPECT_EQ(view->images().size(), TilingOverview::maximumThumbnails);
}

TEST_F(OverviewTest, WithoutPicturesTheCardsShowIcons)
{
    struct Case {
        const char* why;
        std::function<void()> set;
    };
    // Each row takes away one condition for taking pictures and leaves the other two in place, so
    // each is shown to be enough on its own.
    const Case cases[] = {
        { "pictures off in the dock", [] { pref().setBoolean(QStringLiteral("shelfNoShots"), true); } },
        { "no screen recording", [] { simScreenCapture().setPreflight(false); } },
        { "panel hidden", [this] { panelShown = false; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.set();
        open(2);
        // There must be cards, or the missing pictures could simply mean that there were no
        // windows.
        EXPECT_FALSE(view->cards().isEmpty());
        EXPECT_TRUE(view->images().isEmpty());
        // Every round starts clean: the session ends, the view goes, all three conditions are put
        // back and the application quits, because the next open() adds process 501 and its windows
        // again.
        session->stop(true);
        settle();
        view.reset();
        pref().remove(QStringLiteral("shelfNoShots"));
        simScreenCapture().setPreflight(true);
        panelShown = true;
        simWorkspace().quitApp(501);
    }
}

TEST_F(OverviewTest, DropsOnNumbersAndCardsMoveAndGroupWindows)
{
    const QList<SimWindow> w = open(4);
    const qint64 dragged = w[1].number;
    // Onto "0": the window goes to the tenth workspace.
    EXPECT_TRUE(drop(view->spaceButtons()[9], session->dragPayload(dragged)));
    settle();
    EXPECT_TRUE(space(9).holds(dragged));
    EXPECT_FALSE(space(0).holds(dragged));
    // The highlight set while dragging has to go with the drop, or the button would go on looking
    // like a target.
    EXPECT_FALSE(view->hoveredSpace().has_value());

    // Onto another window's card: into that window's column.
    perform("switch-workspace 1");
    // These two windows were not part of the first drop and are still on workspace 1, each in a
    // column of its own.
    const qint64 moved = w[3].number;
    const qint64 target = w[2].number;
    ASSERT_NE(card(target), nullptr);
    EXPECT_TRUE(drop(card(target), session->dragPayload(moved)));
    settle();
    const auto column = space(0).column(target);
    ASSERT_TRUE(column.has_value());
    EXPECT_TRUE(space(0).columns[*column].ids.contains(moved));
    EXPECT_FALSE(view->hovered().has_value());

    // Refused: a payload of an earlier run, no payload, and a window onto itself.
    const QString stale = session->dragPayload(moved);
    session->stop(true);
    settle();
    startTiling();
    // A copy of all layouts: the four refused drops must not only report failure but leave every
    // workspace untouched.
    const auto before = session->layouts;
    ASSERT_NE(card(target), nullptr);
    EXPECT_FALSE(drop(card(target), stale));
    EXPECT_FALSE(drop(card(target), QString()));
    EXPECT_FALSE(drop(card(target), session->dragPayload(target)));
    EXPECT_FALSE(drop(view->spaceButtons()[3], stale));
    EXPECT_EQ(session->layouts, before);
}

TEST_F(OverviewTest, ToolbarSwitchesZoomsAndGoesBack)
{
    open(3);
    click(view->spaceButtons()[9]);
    settle();
    EXPECT_EQ(session->desk().index, 9);

    EXPECT_EQ(view->columns(), 3);
    // Starting from three columns, two clicks reach the limit of five and the other two have no
    // effect. On the way back three clicks lead to two columns and the fourth does nothing.
    for (int i = 0; i < 4; ++i)
        click(view->zoomOut());
    EXPECT_EQ(view->columns(), 5);
    EXPECT_FALSE(view->zoomOut()->isEnabled());
    for (int i = 0; i < 4; ++i)
        click(view->zoomIn());
    EXPECT_EQ(view->columns(), 2);
    EXPECT_FALSE(view->zoomIn()->isEnabled());
    EXPECT_TRUE(view->zoomOut()->isEnabled());

    // The query matches no window. The cards go and the explanatory text takes their place.
    model->query = QStringLiteral("nichts");
    drainEvents();
    EXPECT_TRUE(view->cards().isEmpty());
    EXPECT_FALSE(view->emptyText()->isHidden());

    // Going back clears the search text too, otherwise "nichts" would go on filtering the command
    // list.
    click(view->commands());
    EXPECT_EQ(model->pageParam, "");
    EXPECT_EQ(model->query(), "");
    drainEvents();
    // Back on the command list: rows, but none of them a window.
    EXPECT_TRUE(view->cards().isEmpty());
    EXPECT_TRUE(view->emptyText()->isHidden());
}

TEST_F(OverviewTest, APinchChangesTheColumnsWithinTheirBounds)
{
    open(2);
    // A whole gesture of begin, zoom and end, sent straight to the view. Just the middle event
    // carries the change in scale.
    const auto pinch = [this](double change) {
        const QPointF at(100, 100);
        for (auto type : { Qt::BeginNativeGesture, Qt::ZoomNativeGesture, Qt::EndNativeGesture }) {
            QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, at,
                type == Qt::ZoomNativeGesture ? change : 0, QPointF());
            QApplication::sendEvent(view.get(), &event);
        }
    };
    // One gesture moves by one column, whatever its size. Spreading the fingers gives a scale of
    // 1.2 and goes from three columns to two.
    pinch(0.2);
    EXPECT_EQ(view->columns(), 2);
    pinch(0.0); // exactly 1 at the end: one column more
    EXPECT_EQ(view->columns(), 3);
    // From three columns the first two pinches lead to five, and the remaining two stop at that
    // bound.
    for (int i = 0; i < 4; ++i)
        pinch(-0.2);
    EXPECT_EQ(view->columns(), 5);
}

TEST_F(OverviewTest, TheSelectedCardScrollsIntoView)
{
    open(12, QStringLiteral("rows"));
    // Twelve cards in two columns make six lines, more than a view 300 high can show. The scroll
    // range is asserted below because the test needs something to scroll.
    view->resize(420, 300);
    view->setColumns(2);
    drainEvents();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // Rows count from 0, so 11 is the last of the twelve.
    model->selected = 11;
    drainEvents();
    EXPECT_GT(bar->value(), 0);
    QWidget* last = view->cards().last().widget;
    // Translated into the viewport's coordinates, to check that the whole card is visible and not
    // just a part of it.
    const QRect shown = QRect(last->mapTo(view->scrollArea()->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(view->scrollArea()->viewport()->rect().contains(shown));
}

TEST_F(OverviewTest, TheCardMenuFetchesFreesAndCloses)
{
    const QList<SimWindow> w = open(3);
    view->showMenu(w[2].number, QPoint(10, 10));
    auto* menu = view->findChild<QMenu*>("cardMenu");
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    // The order matters to the rest of the test, which triggers the entries by position: 1 sets
    // the window free, 2 closes it.
    EXPECT_EQ(titles, (QStringList { "Hierher holen", "Frei bewegen", "Fenster schließen" }));
    EXPECT_TRUE(menu->actions()[2]->property("destructive").toBool());

    // "Frei bewegen": the window floats and gets its frame back.
    menu->actions()[1]->trigger();
    settle();
    EXPECT_TRUE(session->free.contains(w[2].number));
    EXPECT_EQ(frameOf(w[2]), w[2].frame);

    // "Fenster schließen" presses the window's close button.
    simAccessibility().clearLog();
    view->showMenu(w[0].number, QPoint(10, 10));
    // The first menu may still be among the view's children, so the newest one is taken.
    menu = view->findChildren<QMenu*>("cardMenu").last();
    menu->actions()[2]->trigger();
    settle();
    EXPECT_TRUE(simAccessibility().log().join("\n").contains("AXPress"))
        << simAccessibility().log().join("\n").toStdString();
}

TEST_F(OverviewTest, ThePanelBuildsTheOverviewFromTheRegistry)
{
    open(2);
    // Built without a parent, so the unique_ptr owns it. It is a second overview next to the
    // fixture's own, on the same model.
    std::unique_ptr<QWidget> built(EmbeddedViews::makeIfProvided("TilingOverview", *model, QString(), nullptr));
    // The type is checked here first, which is what makes the static_cast in the next line valid.
    ASSERT_NE(dynamic_cast<TilingOverview*>(built.get()), nullptr);
    EXPECT_EQ(static_cast<TilingOverview*>(built.get())->cards().size(), 2);
}

TEST_F(OverviewTest, ClosingAWindowOfAnApplicationThatQuitDoesNothing)
{
    const QList<SimWindow> w = open(2);
    simWorkspace().quitApp(501);
    // Cleared after the application has quit, so that the log shows what close() does and nothing
    // from before.
    simAccessibility().clearLog();
    view->close(w[0].number);
    settle();
    EXPECT_TRUE(simAccessibility().log().isEmpty()) << simAccessibility().log().join("\n").toStdString();
}

} // namespace
