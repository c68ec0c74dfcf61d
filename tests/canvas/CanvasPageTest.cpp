// The canvas page of the panel as the canvas folder provides it.
#include "panel/PanelFixture.h"

#include "canvas/CanvasDesktop.h"
#include "panel/PanelKey.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimWindowServer.h"
#include "tools/QuickTools.h"
#include "windows/WindowInfo.h"

namespace {

// Puts the panel's model on the canvas page and works it as a user would: read the rows, run one
// or press Return, let the queues empty, then compare the new rows with the desktop's state. Rows
// are often picked by index, so a changed row order breaks these tests.
class CanvasPage : public PanelTest {
protected:
    void SetUp() override
    {
        // The registry has to be filled and the plug-in active before the model goes to its page.
        // The icon set here is the one the first row must show.
        TestRegistry::firstParty();
        PluginInfo canvas = TestRegistry::plugin("canvas", { "canvas" });
        canvas.icon = "square.on.square";
        TestRegistry::activate(canvas);
        m().go("canvas");
    }
    // A test may end with the canvas still running, as the last one does.
    void TearDown() override { desktop().stop(true); }
    CanvasDesktop& desktop() { return *m().features->desktop; }
    // Two windows of two applications for the canvas to take.
    void windows()
    {
        int pid = 700;
        for (const char* name : { "Safari", "Mail" }) {
            RunningApp app;
            // Safari gets 701 and Mail 702. The same number serves as window number, so the tests
            // can look up 701 and 702 in the desktop's sets. The left edges follow from it: 100 *
            // 701 - 70000 = 100, and 200 for Mail.
            app.pid = ++pid;
            app.name = QString::fromUtf8(name);
            app.bundleId = "com.example." + app.name;
            simWorkspace().addApp(app);
            // Mail's window is titled like its application, and its rows then read just "Mail",
            // where the other's read "Safari · Start".
            const QString title = app.name == "Safari" ? "Start" : "Mail";
            const QRectF frame(100.0 * pid - 70000, 100, 600, 400);
            simWindowServer().addWindow(pid, quint32(pid), title, frame);
            simAccessibility().addWindow(pid, title, frame);
        }
    }
    void settle()
    {
        // Work done in one queue can put more into another that was already drained, so a single
        // pass may not be enough.
        for (int i = 0; i < 4; ++i) {
            desktop().worker().drain();
            WindowInfo::access().drain();
            drainEvents();
        }
    }
    QStringList page() { return titles(m().rows()); }
};

TEST_F(CanvasPage, AFailedToolRunShowsOnlyTheErrorRow)
{
    m().error = "Kein Zugriff";
    QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].icon, "exclamationmark.triangle");
    EXPECT_EQ(rows[0].sub, "Erneut versuchen");
    // Running the error row clears the error and stays on the route; the five rows are those of
    // the stopped canvas.
    rows[0].run();
    EXPECT_TRUE(m().error.isEmpty());
    EXPECT_EQ(m().route(), "canvas");
    EXPECT_EQ(page().size(), 5);
}

TEST_F(CanvasPage, CanvasWhileStopped)
{
    EXPECT_EQ(page(),
        (QStringList { "Canvas-Desktop starten", "Fenster automatisch anordnen", "Bedienung", "Kartenübersicht öffnen",
            "Karten neu anordnen" }));
    QList<Row> rows = m().rows();
    EXPECT_EQ(rows[0].icon, "square.on.square");
    EXPECT_EQ(rows[0].sub, "Echte Fenster · Mausrad gedrückt halten und ziehen");
    // A message from the desktop takes the place of the usual hint under the first row.
    desktop().message = "Bedienungshilfen erlauben";
    EXPECT_EQ(m().rows()[0].sub, "Bedienungshilfen erlauben");

    m().query = QString("karten");
    EXPECT_EQ(page(), (QStringList { "Kartenübersicht öffnen", "Karten neu anordnen" }));
    m().query = QString("nichts davon");
    EXPECT_TRUE(page().isEmpty());

    m().query = QString();
    // The rows are fetched again with the query empty, since index 2 counts in the unfiltered
    // list.
    rows = m().rows();
    rows[2].run();
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().prompt(), "Canvas-Desktop");
    EXPECT_TRUE(m().message().startsWith("Drücke das Mausrad und ziehe."));
}

TEST_F(CanvasPage, StartingTheCanvasShowsItsRunningPageAndStoppingItTheFirst)
{
    windows();
    int redraws = 0;
    QObject::connect(&m(), &Model::updated, [&redraws] { ++redraws; });
    // Updates still pending from the setup are delivered first, then the count starts at zero.
    drainEvents();
    redraws = 0;
    // Both indexes belong to the stopped page, so each round has to end with the canvas stopped.
    for (int row : { 0, 1 }) { // "starten", and starting with the windows arranged
        m().selected = row;
        ASSERT_TRUE(m().key(PanelKey { PanelKey::Return, false, false }));
        settle();
        ASSERT_TRUE(desktop().running) << row;
        EXPECT_EQ(desktop().drivers.size(), 2);
        EXPECT_EQ(page().first(), "Fenster automatisch anordnen") << "the rows of a running canvas";
        EXPECT_GT(redraws, 0) << "the page redraws";
        EXPECT_EQ(shell.calls.last(), "hide");
        EXPECT_EQ(page().contains("Anordnung rückgängig"), row == 1) << "arranged after the first scan";
        redraws = 0;
        // Index 3 holds in both rounds, because the undo row comes after it, as the fifth.
        m().rows()[3].run(); // "Canvas-Desktop beenden"
        settle();
        EXPECT_FALSE(desktop().running);
        EXPECT_EQ(page().first(), "Canvas-Desktop starten");
        EXPECT_GT(redraws, 0);
    }
    // The canvas is stopped again, so index 3 now means the overview and not the stop row.
    m().selected = 3; // "Kartenübersicht öffnen"
    ASSERT_TRUE(m().key(PanelKey { PanelKey::Return, false, false }));
    drainEvents();
    CanvasController& overview = *m().features->canvas;
    ASSERT_TRUE(overview.board) << "the card overview opened";
    EXPECT_EQ(overview.board->cards.size(), 2) << "one card per window";
    overview.close();
}

TEST_F(CanvasPage, CanvasWhileRunning)
{
    windows();
    // Started without arranging, so the page has no undo row yet.
    desktop().start(std::nullopt, false);
    settle();
    ASSERT_TRUE(desktop().running);
    int redraws = 0;
    QObject::connect(&m(), &Model::updated, [&redraws] { ++redraws; });
    EXPECT_EQ(page(),
        (QStringList { "Fenster automatisch anordnen", "Zum Ursprung", "Alle Fenster zeigen", "Canvas-Desktop beenden",
            "Position und Größe sperren", "Position und Größe sperren", "Fenster parken", "Fenster parken" }));
    EXPECT_EQ(m().rows()[4].sub, "Mail") << "choices in sorted order";
    EXPECT_EQ(m().rows()[3].tag, "⌃⌥ Esc");

    // Arranging makes it undoable, and the page redraws for it.
    m().rows()[0].run();
    drainEvents();
    EXPECT_EQ(redraws, 1);
    ASSERT_EQ(page().size(), 9);
    EXPECT_EQ(page()[4], "Anordnung rückgängig") << "undo is the fifth row";
    EXPECT_EQ(shell.calls.last(), "hide");

    // Locking a window and unlocking it again.
    auto lockRow = [&] {
        // Matching the start of the icon finds the row in both states, "lock.open" included, and
        // does not depend on its index, which the undo row has moved.
        for (const Row& row : m().rows())
            if (row.sub == "Mail" && row.icon.startsWith("lock"))
                return row;
        return Row {};
    };
    lockRow().run();
    drainEvents();
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(desktop().locked.contains(702));
    EXPECT_EQ(lockRow().title, "Entsperren");
    EXPECT_EQ(lockRow().icon, "lock.open");
    lockRow().run();
    EXPECT_FALSE(desktop().locked.contains(702));
    EXPECT_EQ(lockRow().title, "Position und Größe sperren");

    // Parking and waking.
    auto parkRow = [&] {
        for (const Row& row : m().rows())
            if (row.sub == "Safari · Start" && row.icon.startsWith("moon"))
                return row;
        return Row {};
    };
    // Unlocking has left an update pending; it is delivered before the count is reset, so that it
    // cannot pass for the redraw of parking.
    drainEvents();
    redraws = 0;
    parkRow().run();
    settle();
    EXPECT_GT(redraws, 0);
    EXPECT_TRUE(desktop().sleeping.contains(701));
    EXPECT_EQ(parkRow().title, "Am Platz öffnen");
    EXPECT_EQ(parkRow().icon, "moon.zzz.fill");

    m().query = QString("ursprung");
    EXPECT_EQ(page(), QStringList { "Zum Ursprung" });
    m().query = QString("beenden");
    // The size is asserted first because the next line reads the first row.
    ASSERT_EQ(m().rows().size(), 1);
    EXPECT_EQ(m().rows()[0].tag, "⌃⌥ Esc") << "the filter keeps the tag";
}

} // namespace
