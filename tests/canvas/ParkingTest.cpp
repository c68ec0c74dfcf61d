// Parking, locks and the layout commands of the running canvas, on the sim
// backends: parked windows are minimised and come back at their place, failures
// say so, the menus' choices come in the order the file manager sorts names in,
// and locked windows stand still.
#include "CanvasFixture.h"

#include "support/RecordingShell.h"

namespace {

// Puts a recording shell in place of the real one, so that a test can compare what the desktop
// tells the user as plain text.
class ParkingTest : public CanvasFixture {
protected:
    ParkingTest() { setAppShell(&shell); }
    ~ParkingTest() override
    {
        // The desktop stops and its pending work settles while the shell is still set. Only then
        // is the pointer taken back, because the shell member is destroyed right after this body
        // and the global pointer would dangle.
        if (desktop)
            desktop->stop(true);
        settle();
        setAppShell(nullptr);
    }
    QStringList toasts() const
    {
        QStringList list;
        for (const RecordingShell::Toast& toast : shell.toasts)
            list << toast.title + " / " + toast.info;
        return list;
    }
    // The "z " in front marks a sleeping window, so one comparison of lists checks order, text and
    // state together.
    static QStringList labels(const QList<ParkingChoice>& choices)
    {
        QStringList list;
        for (const ParkingChoice& choice : choices)
            list << (choice.asleep ? "z " : "") + choice.label;
        return list;
    }

    RecordingShell shell;
};

TEST_F(ParkingTest, AParkedWindowIsMinimisedAndWakesAtItsPlace)
{
    app(701, "Safari");
    const SimWindow w = window(701, "Start", QRectF(100, 100, 600, 400));
    start();
    // Read before parking, since a parked window has no box in the plane. The same rectangle must
    // turn up in sleeping and later come back.
    const QRectF box = desktop->plane.boxes.value(w.number);

    // Parking finishes only in settle(). Until then the window's number stands in transitions, and
    // a wake in that time has no effect.
    desktop->park(w.number);
    EXPECT_TRUE(desktop->transitions.contains(w.number));
    desktop->wake(w.number); // while the park runs: nothing
    settle();
    EXPECT_TRUE(minimized(w));
    EXPECT_EQ(desktop->sleeping.value(w.number), box);
    EXPECT_FALSE(desktop->plane.boxes.contains(w.number));
    EXPECT_FALSE(desktop->visible.contains(w.number));
    EXPECT_TRUE(desktop->transitions.isEmpty());
    desktop->park(w.number); // already parked: nothing
    EXPECT_TRUE(desktop->transitions.isEmpty());

    // A wake the window refuses leaves it parked, and says so.
    simAccessibility().failWrites(AX::minimized);
    desktop->wake(w.number);
    settle();
    EXPECT_TRUE(desktop->sleeping.contains(w.number));
    // Comparing the whole list also proves that the ignored wake and the second park above raised
    // no toast.
    EXPECT_EQ(toasts(), QStringList { "Canvas / Das Fenster ist noch geparkt. Versuche es erneut." });

    simAccessibility().failWrites(AX::minimized, false);
    desktop->wake(w.number);
    settle();
    EXPECT_FALSE(minimized(w));
    EXPECT_FALSE(desktop->sleeping.contains(w.number));
    EXPECT_TRUE(desktop->visible.contains(w.number));
    EXPECT_EQ(desktop->plane.boxes.value(w.number), box);
    // Waking restores the box in the plane; the window's own frame is compared after a projection.
    project();
    EXPECT_EQ(frameOf(w), QRectF(100, 100, 600, 400));

    // A park the window refuses puts its box back.
    simAccessibility().failWrites(AX::minimized);
    desktop->park(w.number);
    settle();
    EXPECT_FALSE(desktop->sleeping.contains(w.number));
    EXPECT_TRUE(desktop->visible.contains(w.number));
    EXPECT_EQ(desktop->plane.boxes.value(w.number), box);
    // Only the last toast counts here, as the one from the refused wake is still in the list.
    EXPECT_EQ(toasts().last(), "Canvas / Das Fenster konnte nicht geparkt werden.");
    simAccessibility().failWrites(AX::minimized, false);
}

TEST_F(ParkingTest, ChoicesComeInTheFileManagersOrder)
{
    app(701, "Safari");
    app(702, "Mail");
    app(703, "Notizen");
    app(704, "Editor");
    app(705, "");
    // The titles cover the label rules: a title equal to the app's name gives "Safari" once, an
    // app without name or title gives "App", and "x 2" must sort before "x 10" because digits
    // compare as numbers.
    const SimWindow safari = window(701, "Safari", QRectF(100, 100, 300, 200));
    window(702, "Entwurf", QRectF(420, 100, 300, 200));
    const SimWindow notes = window(703, "Liste", QRectF(740, 100, 300, 200));
    window(704, "x 10", QRectF(100, 400, 300, 200));
    window(704, "x 2", QRectF(420, 400, 300, 200));
    const SimWindow nameless = window(705, "", QRectF(740, 400, 300, 200));
    start();
    desktop->park(notes.number);
    settle();
    // The parked window leads although N sorts after A, E and M; the rest follow by label.
    EXPECT_EQ(labels(desktop->parkingChoices()),
        (QStringList { "z Notizen · Liste", "App", "Editor · x 2", "Editor · x 10", "Mail · Entwurf", "Safari" }));

    desktop->toggleLock(safari.number);
    desktop->toggleLock(notes.number); // parked: not locked
    // The locked window leads here, and the parked one is missing from the list altogether.
    EXPECT_EQ(labels(desktop->lockChoices()),
        (QStringList { "Safari", "App", "Editor · x 2", "Editor · x 10", "Mail · Entwurf" }));
    EXPECT_EQ(desktop->locked, QSet<qint64> { safari.number });

    // Unlocking works for a window away from the view; locking it again does not.
    desktop->plane.move(safari.number, QPointF(-5000, -5000), QSizeF(300, 200));
    desktop->visible.remove(safari.number);
    desktop->toggleLock(safari.number);
    desktop->toggleLock(safari.number);
    EXPECT_TRUE(desktop->locked.isEmpty());
    Q_UNUSED(nameless);
}

TEST_F(ParkingTest, AligningSnapsBothEdgesOfTheUnlockedProjectedWindows)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(100, 100, 600, 400));
    const SimWindow b = window(701, "B", QRectF(200, 200, 600, 400));
    const SimWindow fixed = window(701, "C", QRectF(300, 300, 600, 400));
    start();
    // Set after start() and with its origin at 0,0, so that snapped edges are plain multiples of
    // 32.
    desktop->grid = CanvasGrid { 32, QPointF(0, 0) };
    desktop->plane.move(a.number, QPointF(10, 20), QSizeF(300, 200));
    desktop->plane.move(b.number, QPointF(5, 5), QSizeF(10, 10));
    desktop->plane.move(fixed.number, QPointF(7, 7), QSizeF(300, 200));
    desktop->toggleLock(fixed.number);

    desktop->alignVisible();
    // Each edge goes to its nearest line: left 10 to 0, top 20 to 32, right 310 to 320, bottom 220
    // to 224. The height is therefore 224 - 32 = 192.
    EXPECT_EQ(desktop->plane.boxes.value(a.number), QRectF(0, 32, 320, 192));
    // Both edges, 5 and 15, snap to 0, which would leave no size; one grid step is the least a box
    // gets.
    EXPECT_EQ(desktop->plane.boxes.value(b.number), QRectF(0, 0, 32, 32));
    EXPECT_EQ(desktop->plane.boxes.value(fixed.number), QRectF(7, 7, 300, 200));

    desktop->grid.step = 0;
    desktop->plane.move(a.number, QPointF(10, 20), QSizeF(300, 200));
    desktop->alignVisible();
    EXPECT_EQ(desktop->plane.boxes.value(a.number), QRectF(10, 20, 300, 200)) << "no grid, no snapping";
}

TEST_F(ParkingTest, WithEveryWindowLockedArrangingMovesNothing)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(100, 100, 600, 400));
    const SimWindow b = window(701, "B", QRectF(900, 300, 300, 300));
    start();
    desktop->toggleLock(a.number);
    desktop->toggleLock(b.number);
    // A copy of all boxes, so the comparison after arranging catches a move of either window.
    const QHash<qint64, QRectF> boxes = desktop->plane.boxes;
    desktop->arrange();
    EXPECT_EQ(desktop->plane.boxes, boxes);
    EXPECT_FALSE(desktop->beforeArrangement);

    // One unlocked window is enough for the arrangement to run and fill beforeArrangement, while
    // the locked one keeps its box.
    desktop->toggleLock(b.number);
    desktop->arrange();
    EXPECT_TRUE(desktop->beforeArrangement);
    EXPECT_EQ(desktop->plane.boxes.value(a.number), boxes.value(a.number));
    EXPECT_LE(desktop->plane.scale, 1);
}

} // namespace
