// The canvas's surface and paper on the sim backends, drawn offscreen: the
// toolbar's cached update, its menus, the pin's place, the grid tile and the
// markers with their grips, and the paper's own gestures.
#include "CanvasFixture.h"

#include "canvas/CanvasPaper.h"
#include "canvas/CanvasPrefs.h"
#include "canvas/CanvasSurface.h"
#include "support/RecordingShell.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// Checks what the canvas shows and how it answers to input: toolbar texts, menus, the pin, the
// grid tile and the markers on the paper. Menus are flattened to lists of strings and their
// actions triggered by text, and mouse events are sent straight to the paper. The effects are then
// read from the desktop, which the surface and the tests share. Toolbar and marker state follows
// the desktop through updateSurface(), and the hover pin and the zoom label also wait for the
// clock.
QStringList items(QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions()) {
        // A separator without text is a plain line, one with text is a section heading in
        // brackets. Other entries carry their state as a suffix, so the current step reads "32 pt
        // ✓" and a disabled entry ends in " (aus)".
        if (action->isSeparator() && action->text().isEmpty())
            list << "—";
        else if (action->isSeparator())
            list << "[" + action->text() + "]";
        else
            list << action->text() + (action->isEnabled() ? "" : " (aus)") + (action->isChecked() ? " ✓" : "");
    }
    return list;
}

// A left-button event as the window system delivers it to the paper.
void mouse(QWidget& widget, QEvent::Type type, const QPointF& at)
{
    // In Qt a move names no button of its own but reports the held ones, while a release names its
    // button and no longer counts it as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Compares with the raw action text, without the suffixes that items() adds, and doubled
// ampersands count. The callers use the result unchecked, so the text must match an entry exactly.
QAction* item(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class SurfaceTest : public CanvasFixture {
protected:
    SurfaceTest() { setAppShell(&shell); }
    // The desktop must stop and the queued work run out while the shell still exists, because the
    // shell is a member and goes right after this body. The global pointer to it is cleared last.
    // A test may have stopped the desktop already.
    ~SurfaceTest() override
    {
        if (desktop)
            desktop->stop(true);
        settle();
        setAppShell(nullptr);
    }
    // Needs a started desktop, since the surface is dereferenced unchecked.
    CanvasSurface& surface() { return *desktop->surface; }
    // The tag is the button's index: the tests use 1 for the zoom, 5 for parking, 6 for the grid
    // and 7 for the locks.
    QString text(int tag) { return surface().buttons[size_t(tag)]->toolTip(); }
    void save(QWidget* widget, const QString& name)
    {
        // Saving a pixmap does not create folders, so the path is made first. The picture is for
        // looking at; no test depends on it.
        QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
        widget->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/") + name + ".png");
    }
    RecordingShell shell;
};

TEST_F(SurfaceTest, TheFirstUpdateWritesEveryControlAndLaterOnesOnlyWhatChanged)
{
    app(701, "Safari");
    const SimWindow a = window(701, "Start", QRectF(100, 100, 400, 300));
    window(701, "Zwei", QRectF(600, 100, 400, 300));
    start();
    project();
    EXPECT_EQ(surface().info->text(), "2 / 2");
    EXPECT_EQ(surface().buttons[1]->text(), "100 %");
    EXPECT_EQ(text(5), "Fenster parken");
    EXPECT_EQ(text(7), "Position und Größe sperren");
    EXPECT_EQ(text(6), "Raster ausgeblendet · Einrasten 32 pt");

    desktop->toggleLock(a.number);
    EXPECT_EQ(text(7), "Gesperrte Fenster · 1");
    // The second window's handle was not kept; its number follows that of the first.
    desktop->park(a.number + 1);
    settle();
    EXPECT_EQ(text(5), "Geparkt: 1 · Fenster zurückholen");
    // One entry point takes both steps and commands: 0 turns snapping off, -4 switches the grid's
    // display, and a value that is no step, such as 48, changes nothing.
    surface().gridAction(0);
    EXPECT_EQ(text(6), "Raster ausgeblendet · Freie Position");
    surface().gridAction(-4);
    EXPECT_EQ(text(6), "Raster sichtbar · Freie Position");
    EXPECT_EQ(surface().paper->gridStep, 32) << "shown without snapping, the paper draws 32 points";
    EXPECT_TRUE(CanvasPrefs::canvasShowGrid.value());
    EXPECT_EQ(CanvasPrefs::canvasGridSize.stored(), 0);
    surface().gridAction(48);
    EXPECT_EQ(desktop->grid.step, 0) << "not a step of the grid";
    save(surface().toolbar.get(), "SurfaceTest_Toolbar");

    // Zoom changes 30 ms apart: the first shows at once, the newest 0.1 s later.
    advance(CanvasSurface::labelInterval);
    // The wait above lets the label's interval run out, so the first zoom can write at once. The
    // next two give 1.21 and 1.331 within 0.06 s, and at 0.1 s the label goes straight to 133 %.
    // That makes two writes for three zooms, and 121 % is never shown.
    const int before = surface().zoomTitles;
    desktop->zoom(1.1, desktop->viewport.center());
    desktop->updateSurface();
    EXPECT_EQ(surface().buttons[1]->text(), "110 %");
    for (double factor : { 1.1, 1.1 }) {
        advance(0.03);
        desktop->zoom(factor, desktop->viewport.center());
        desktop->updateSurface();
    }
    EXPECT_EQ(surface().buttons[1]->text(), "110 %");
    advance(0.04);
    EXPECT_EQ(surface().buttons[1]->text(), "133 %");
    EXPECT_EQ(surface().zoomTitles, before + 2);
}

TEST_F(SurfaceTest, MenusCutLongLabelsAndOfferWhatCanBeDone)
{
    app(701, "Safari");
    app(702, "A & B");
    const QString longTitle = QString(80, QLatin1Char('x'));
    const SimWindow a = window(701, longTitle, QRectF(100, 100, 400, 300));
    const SimWindow b = window(702, "Bericht", QRectF(600, 100, 400, 300));
    start();

    std::unique_ptr<QMenu> parking = surface().parkingMenu();
    // The label has 9 + 80 = 89 characters and is cut to 68, while the tooltip keeps the full
    // text. The ampersand in "A & B" is doubled, because a single one would mark a shortcut key in
    // a Qt menu.
    const QString label = "Safari · " + longTitle;
    EXPECT_EQ(items(*parking), (QStringList { "[Fenster parken]", "A && B · Bericht", label.left(68) }));
    EXPECT_TRUE(item(*parking, label.left(68))->toolTip().contains(label));
    item(*parking, "A && B · Bericht")->trigger();
    settle();
    EXPECT_TRUE(desktop->sleeping.contains(b.number));
    // A menu shows the state at the time it was built, so it has to be fetched again after each
    // action.
    parking = surface().parkingMenu();
    EXPECT_EQ(items(*parking),
        (QStringList { "[Am Platz öffnen]", "A && B · Bericht", "—", "[Fenster parken]", label.left(68) }));

    // The parked window is not offered for locking; what remains is the one still in view.
    std::unique_ptr<QMenu> locks = surface().lockMenu();
    EXPECT_EQ(items(*locks), (QStringList { "[Position und Größe sperren]", label.left(68) }));
    item(*locks, label.left(68))->trigger();
    EXPECT_TRUE(desktop->locked.contains(a.number));
    EXPECT_EQ(items(*surface().lockMenu()), (QStringList { "[Entsperren]", label.left(68) }));

    std::unique_ptr<QMenu> grid = surface().gridMenu();
    EXPECT_EQ(items(*grid),
        (QStringList { "Raster anzeigen", "—", "[Fenster einrasten]", "Aus", "16 pt", "32 pt ✓", "64 pt", "128 pt", "—",
            "Sichtbare Fenster ausrichten (aus)", "Fenster automatisch anordnen" }))
        << "every visible window is locked: nothing to align";
    // Unlocked again, so that the automatic arrangement has a window it may move. Afterwards the
    // last entry offers to undo it.
    desktop->toggleLock(a.number);
    item(*surface().gridMenu(), "Fenster automatisch anordnen")->trigger();
    EXPECT_EQ(items(*surface().gridMenu()).last(), "Anordnung rückgängig");
    surface().gridAction(0);
    // Entry 9 is the alignment, with separators and headings counted. It was disabled before
    // because of the lock, now because there is no step to align to.
    EXPECT_EQ(items(*surface().gridMenu())[9], "Sichtbare Fenster ausrichten (aus)") << "snapping off";

    desktop->stop(true);
    settle();
    // A surface made with a null first argument still builds both menus, each with a single
    // heading that says there is nothing to offer.
    CanvasSurface lone(nullptr, mainScreen(), true);
    EXPECT_EQ(items(*lone.parkingMenu()), QStringList { "[Keine Fenster verfügbar]" });
    EXPECT_EQ(items(*lone.lockMenu()), QStringList { "[Keine Fenster im Ausschnitt]" });
}

TEST_F(SurfaceTest, ThePinStandsOverTheTitleAndGoesWhenTheWindowMoves)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(300, 300, 400, 300));
    const SimWindow top = window(701, "B", QRectF(800, 30, 400, 300));
    const SimWindow small = window(701, "C", QRectF(100, 700, 50, 30));
    start();
    project();
    CanvasSurface& s = surface();

    // Hovering just starts a job. The pin appears when hoverDelay has passed.
    s.hover(QPointF(400, 310));
    EXPECT_TRUE(s.hoverJob.active());
    advance(CanvasSurface::hoverDelay);
    ASSERT_EQ(s.pinID, a.number);
    // Above the top edge: x = min(max(306, 652), 666), y = 300 − 26.
    EXPECT_EQ(s.pinPanel->geometry(), QRect(652, 274, 24, 24));
    EXPECT_EQ(s.pin->toolTip(), "Fenster auf dem Canvas fixieren");
    s.pin->click();
    EXPECT_TRUE(desktop->locked.contains(a.number));
    desktop->updateSurface();
    EXPECT_EQ(s.pin->toolTip(), "Fixierung lösen");

    // Near the top of the view the pin stands just inside the edge.
    s.hover(QPointF(900, 40));
    advance(CanvasSurface::hoverDelay);
    ASSERT_EQ(s.pinID, top.number);
    EXPECT_EQ(s.pinPanel->geometry().top(), 34);
    // A camera move of any size takes the pin away.
    desktop->pan(1, 0, std::nullopt);
    desktop->updateSurface();
    EXPECT_FALSE(s.pinID);

    // Lower than 40 points below the top edge, or a window too small: no pin.
    s.hover(QPointF(401, 350));
    advance(CanvasSurface::hoverDelay);
    EXPECT_FALSE(s.pinID);
    // This point does lie on the small window, close to its top. What rules out the pin is the
    // size of 50 x 30.
    s.hover(QPointF(110, 710));
    advance(CanvasSurface::hoverDelay);
    EXPECT_FALSE(s.pinID);
    Q_UNUSED(small);
}

TEST(CanvasPaperTile, CellsTileAndRedraws)
{
    CanvasPaper paper;
    paper.resize(1440, 875);
    struct Case {
        qint64 step;
        double scale;
        double cell;
        int cells;
        double side;
    };
    // The cell is step * scale, enlarged while it is too small: 16 * 0.25 = 4 becomes 16. Small
    // cells share one tile, 16 * 16 or 8 * 32 = 256 points wide; a cell of 640 is a tile by
    // itself.
    for (const Case& c : { Case { 16, 0.25, 16, 16, 256 }, Case { 32, 1, 32, 8, 256 }, Case { 128, 5, 640, 1, 640 } }) {
        paper.gridStep = c.step;
        paper.scale = c.scale;
        paper.render();
        EXPECT_EQ(paper.lastStep, c.cell) << c.step << "@" << c.scale;
        EXPECT_EQ(paper.tileCount, c.cells) << c.step << "@" << c.scale;
        EXPECT_EQ(paper.tileSide, c.side) << c.step << "@" << c.scale;
    }
    paper.gridStep = 32;
    paper.scale = 1;
    paper.render();
    const int draws = paper.tileDraws;
    paper.scale = 1.2;
    paper.render();
    EXPECT_EQ(paper.tileDraws, draws) << "×1.2 stretches the tile";
    paper.scale = 1.4;
    paper.render();
    EXPECT_EQ(paper.tileDraws, draws + 1) << "×1.4 draws it again";
    // The lines pass through the grid origin: the tiles start at most a cell before.
    paper.scale = 1;
    // The lines run half a cell inside the tile: -12 + 16 + 3 * 32 = 100 and -30 + 16 + 2 * 32 =
    // 50, which is the phase.
    paper.phase = QPointF(100, 50);
    paper.render();
    EXPECT_EQ(paper.tileOrigin, QPointF(-12, -30));
    paper.gridStep = 0;
    paper.render();
    EXPECT_EQ(paper.tileCount, 0);
}

TEST_F(SurfaceTest, MarkersHaveGripsAndThePaperTakesThePointer)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(300, 300, 400, 300));
    const SimWindow b = window(701, "B", QRectF(800, 300, 400, 300));
    start();
    project();
    CanvasPaper& paper = *surface().paper;
    // The grip is a 30-point square in the lower right corner: 138 - 30 = 108 and 142 - 30 = 112.
    // A width of 38 is the least that has one.
    paper.outlines = { { a.number, QRectF(100, 100, 38, 42) }, { b.number, QRectF(300, 100, 37, 60) } };
    paper.render();
    EXPECT_EQ(paper.grip(a.number), QRectF(108, 112, 30, 30));
    EXPECT_TRUE(paper.grip(b.number).isEmpty()) << "37 points wide: no grip";

    // The desktop keeps outlines in screen coordinates, the paper in its own. With the usable area
    // starting at y = 25, 125 becomes 100.
    desktop->outlines = { { a.number, QRectF(100, 125, 400, 300) }, { b.number, QRectF(700, 125, 400, 300) } };
    desktop->updateSurface();
    EXPECT_EQ(paper.outlines.value(a.number), QRectF(100, 100, 400, 300)) << "less the usable area's corner";
    paper.show();
    save(surface().desktop.get(), "SurfaceTest_Paper");

    // A press on a marker moved by 3 points reveals it; by 4 points it pans.
    const double scale = desktop->plane.scale;
    mouse(paper, QEvent::MouseButtonPress, QPointF(200, 200));
    mouse(paper, QEvent::MouseMove, QPointF(203, 200));
    mouse(paper, QEvent::MouseButtonRelease, QPointF(203, 200));
    EXPECT_EQ(desktop->pendingFocus, a.number);
    // The click left a focus pending. If it stayed, the check after the drag could not tell a pan
    // from another reveal.
    desktop->pendingFocus.reset();
    desktop->plane.scaleStep(scale, QPointF());
    // Read after the click, because revealing moves the camera as well.
    const QPointF offset = desktop->plane.offset;
    mouse(paper, QEvent::MouseButtonPress, QPointF(200, 200));
    mouse(paper, QEvent::MouseMove, QPointF(204, 200));
    mouse(paper, QEvent::MouseButtonRelease, QPointF(204, 200));
    EXPECT_EQ(desktop->plane.offset, offset + QPointF(4, 0));
    EXPECT_FALSE(desktop->pendingFocus);

    // A locked window's marker has no grip and its menu cannot resize it.
    desktop->toggleLock(b.number);
    // This marker is now 400 x 300, large enough for a grip, so the lock alone takes it away.
    EXPECT_TRUE(paper.grip(b.number).isEmpty());
    std::unique_ptr<QMenu> menu = paper.markerMenu(b.number);
    EXPECT_EQ(items(*menu), (QStringList { "Fenster anzeigen", "Vergrößern (aus)", "Verkleinern (aus)" }));
    const QSizeF size = desktop->plane.boxes.value(a.number).size();
    item(*paper.markerMenu(a.number), "Vergrößern")->trigger();
    EXPECT_GT(desktop->plane.boxes.value(a.number).width(), size.width());
}

} // namespace
