// The canvas page of the panel as the canvas folder provides it.
#include "panel/PanelFixture.h"

#include "canvas/CanvasDesktop.h"
#include "panel/PanelKey.h"
#include "tools/QuickTools.h"

namespace {

class CanvasPage : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::firstParty();
        PluginInfo canvas = TestRegistry::plugin("canvas", { "canvas" });
        canvas.icon = "square.on.square";
        TestRegistry::activate(canvas);
        desktop().choices = { { 7, "Safari — Start", false }, { 3, "Mail", false } };
        m().go("canvas");
    }
    CanvasDesktop& desktop() { return *m().features->desktop; }
    QStringList page() { return titles(m().rows()); }
};

TEST_F(CanvasPage, AFailedToolRunShowsOnlyTheErrorRow)
{
    m().error = "Kein Zugriff";
    QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].icon, "exclamationmark.triangle");
    EXPECT_EQ(rows[0].sub, "Erneut versuchen");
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
    desktop().message = "Bedienungshilfen erlauben";
    EXPECT_EQ(m().rows()[0].sub, "Bedienungshilfen erlauben");

    m().query = QString("karten");
    EXPECT_EQ(page(), (QStringList { "Kartenübersicht öffnen", "Karten neu anordnen" }));
    m().query = QString("nichts davon");
    EXPECT_TRUE(page().isEmpty());

    m().query = QString();
    rows = m().rows();
    rows[2].run();
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().prompt(), "Canvas-Desktop");
    EXPECT_TRUE(m().message().startsWith("Drücke das Mausrad und ziehe."));
}

TEST_F(CanvasPage, StartingTheCanvasSaysItIsNotBuiltYetAndRedraws)
{
    int redraws = 0;
    QObject::connect(&m(), &Model::updated, [&redraws] { ++redraws; });
    drainEvents();
    redraws = 0;
    const QString missing = "Der Canvas-Desktop ist in dieser Version von Delvane noch nicht eingebaut.";
    for (int row : { 0, 1 }) { // "starten", and starting with the windows arranged
        m().selected = row;
        ASSERT_TRUE(m().key(PanelKey { PanelKey::Return, false, false }));
        drainEvents();
        EXPECT_FALSE(desktop().running) << row;
        EXPECT_EQ(page().first(), "Canvas-Desktop starten") << "no rows of a running canvas";
        EXPECT_EQ(m().rows()[0].sub, missing);
        EXPECT_GT(redraws, 0) << "the page redraws";
        redraws = 0;
    }
    m().selected = 3; // "Kartenübersicht öffnen"
    ASSERT_TRUE(m().key(PanelKey { PanelKey::Return, false, false }));
    drainEvents();
    EXPECT_GT(redraws, 0);
    EXPECT_EQ(m().rows()[3].sub, "Die Kartenübersicht ist in dieser Version von Delvane noch nicht eingebaut.");
    EXPECT_EQ(m().rows()[4].sub, m().rows()[3].sub);
}

TEST_F(CanvasPage, CanvasWhileRunning)
{
    // What the canvas will show once it runs.
    desktop().running = true;
    for (const ParkingChoice& choice : desktop().choices) {
        desktop().drivers.insert(choice.id, std::make_shared<WindowDriver>());
        desktop().visible.insert(choice.id);
    }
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
    EXPECT_TRUE(page().contains("Anordnung rückgängig"));
    EXPECT_EQ(shell.calls.last(), "hide");

    // Locking a window and unlocking it again.
    auto lockRow = [&] {
        for (const Row& row : m().rows())
            if (row.sub == "Mail" && row.icon.startsWith("lock"))
                return row;
        return Row {};
    };
    lockRow().run();
    drainEvents();
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(desktop().locked.contains(3));
    EXPECT_EQ(lockRow().title, "Entsperren");
    EXPECT_EQ(lockRow().icon, "lock.open");
    lockRow().run();
    EXPECT_FALSE(desktop().locked.contains(3));
    EXPECT_EQ(lockRow().title, "Position und Größe sperren");

    // Parking and waking.
    auto parkRow = [&] {
        for (const Row& row : m().rows())
            if (row.sub == "Safari — Start" && row.icon.startsWith("moon"))
                return row;
        return Row {};
    };
    drainEvents();
    redraws = 0;
    parkRow().run();
    drainEvents();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(parkRow().title, "Am Platz öffnen");
    EXPECT_EQ(parkRow().icon, "moon.zzz.fill");

    m().query = QString("ursprung");
    EXPECT_EQ(page(), QStringList { "Zum Ursprung" });
}

} // namespace
