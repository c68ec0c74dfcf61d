#include "PanelFixture.h"
#include "platform/sim/SimWorkspace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class Actions : public PanelTest {
protected:
    void SetUp() override { TestRegistry::firstParty(); }
    // Shows one row as the selected row of a page of its own.
    void select(const Row& row, const QString& query = {})
    {
        m().reset("jobs", false, std::nullopt);
        Job job { QUuid::createUuid(), row.title, "", false, false };
        m().jobs = QList<Job> { job };
        m().query = query;
        shown = row;
    }
    QStringList actionTitles()
    {
        QStringList list;
        for (const Row& row : m().actionsForSelection())
            list << row.title;
        return list;
    }
    Row shown;
};

TEST_F(Actions, PerRowKind)
{
    TestRegistry::activate(TestRegistry::plugin("files", { "datei" }));
    TestRegistry::activate(TestRegistry::plugin("notes", { "notiz" }, 2));
    TestRegistry::activate(TestRegistry::link("docs", "docs", "https://example.org"));
    QList<AppEntry> apps;
    AppEntry app;
    app.entry = makeEntry("Safari", env.home() + "/Programme/Safari.app");
    app.keys = { "safari" };
    apps.append(app);
    m().apps = apps;

    struct Case {
        const char* name;
        std::function<void()> page;
        QStringList actions;
    };
    const Case cases[] = {
        { "application in a user folder", [this] { m().reset("apps", false, std::nullopt); },
            { "Öffnen · Safari", "Im Finder zeigen", "Pfad kopieren", "Titel kopieren" } },
        { "file",
            [this] {
                m().reset("files", false, std::nullopt);
                m().results = QList<Entry> { makeEntry("a.txt", "/p/a.txt") };
            },
            { "Öffnen · a.txt", "Im Finder zeigen", "Pfad kopieren", "An einen neuen Chat anhängen", "Dateiaktionen",
                "Titel kopieren" } },
        { "script command",
            [this] {
                m().reset("Schnellaktionen", false, std::nullopt);
                m().query = QString("notiz");
            },
            { "Öffnen · Notes", "Mit aktuellem Text öffnen", "Suchtext als Entwurf übernehmen", "Titel kopieren" } },
        { "link command",
            [this] {
                m().reset("Schnellaktionen", false, std::nullopt);
                m().query = QString("/docs");
            },
            { "Öffnen · Docs", "Titel kopieren" } },
        { "built-in command",
            [this] {
                m().reset("Schnellaktionen", false, std::nullopt);
                m().query = QString("/settings");
            },
            { "Öffnen · Einstellungen", "Titel kopieren" } },
        { "empty list",
            [this] {
                m().reset("jobs", false, std::nullopt);
                m().query = QString("irgendwas");
            },
            { "Im Chat öffnen" } },
    };
    for (const auto& c : cases) {
        c.page();
        EXPECT_EQ(actionTitles(), c.actions) << c.name;
    }

    // Every kind of application path is an application: a bundle in any letter
    // case, a desktop entry, a bundle folder named with its slash.
    for (const QString& path : { QString("/usr/share/applications/org.gnome.Calculator.desktop"),
             env.home() + "/.local/share/applications/notizen.desktop", QString("/Applications/Karten.APP"),
             QString("/Applications/Mail.app/") }) {
        m().reset("files", false, std::nullopt);
        m().results = QList<Entry> { makeEntry("App", path) };
        EXPECT_EQ(
            actionTitles(), (QStringList { "Öffnen · App", "Im Finder zeigen", "Pfad kopieren", "Titel kopieren" }))
            << path.toStdString();
    }
    // A file whose name only contains ".app" or ".desktop" is a file.
    for (const QString& path : { QString("/p/notes.app.txt"), QString("/p/start.desktop.bak") }) {
        m().reset("files", false, std::nullopt);
        m().results = QList<Entry> { makeEntry("Datei", path) };
        EXPECT_TRUE(actionTitles().contains("An einen neuen Chat anhängen")) << path.toStdString();
    }

    TestRegistry::deactivate("files");
    m().reset("files", false, std::nullopt);
    m().results = QList<Entry> { makeEntry("a.txt", "/p/a.txt") };
    EXPECT_FALSE(actionTitles().contains("Dateiaktionen"));
    EXPECT_TRUE(actionTitles().contains("An einen neuen Chat anhängen"));
}

TEST_F(Actions, ASelectionPastTheEndIsNoSelection)
{
    m().reset("files", false, std::nullopt);
    m().results = QList<Entry> { makeEntry("a.txt", "/p/a.txt") };
    m().selected = 5;
    EXPECT_EQ(actionTitles(), QStringList { "Im Chat öffnen" });
    m().selected = -1;
    EXPECT_EQ(actionTitles(), QStringList { "Im Chat öffnen" });
}

TEST_F(Actions, Effects)
{
    m().reset("files", false, std::nullopt);
    m().results = QList<Entry> { makeEntry("a.txt", "/p/a.txt") };
    QList<Row> list = m().actionsForSelection();
    ASSERT_EQ(list.size(), 5);

    list[1].run(); // Im Finder zeigen
    EXPECT_EQ(workspaceCalls(), QStringList { "reveal /p/a.txt" });
    EXPECT_EQ(shell.calls.last(), "hide");

    QGuiApplication::clipboard()->setText("vorher");
    list[2].run(); // Pfad kopieren
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/p/a.txt");
    EXPECT_EQ(m().notice(), "Kopiert");

    m().notice = QString();
    list[4].run(); // Titel kopieren
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a.txt");
    EXPECT_EQ(m().notice(), "Kopiert");

    simWorkspace().clearCalls();
    list[0].run(); // Öffnen: the row's own action
    EXPECT_EQ(workspaceCalls(), QStringList { "openFile /p/a.txt" });
}

TEST_F(Actions, TheQueryIsReadWhenTheActionRuns)
{
    TestRegistry::activate(TestRegistry::plugin("notes", { "notiz" }, 2));
    m().reset("Schnellaktionen", false, std::nullopt);
    m().query = QString("notiz");
    const QList<Row> list = m().actionsForSelection();
    ASSERT_EQ(list[1].title, "Mit aktuellem Text öffnen");
    m().query = QString("notiz später");
    list[1].run();
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().draft(), "notiz später");
}

} // namespace
