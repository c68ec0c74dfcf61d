// The "/wm" page: which rows each state of the session gives, what the command
// filter keeps per layout, the key hints, and the window rows.
#include "SessionFixture.h"

#include "panel/Model.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "tools/QuickTools.h"

namespace {

class RowsTest : public SessionFixture {
protected:
    RowsTest()
    {
        // The page reads the session the model owns: this test's session, not owned.
        model->features->tiling = Owned<TilingSession>(session.get(), [](TilingSession*) {});
        plugin.id = QStringLiteral("tiling");
        plugin.name = QStringLiteral("Fenster");
    }
    ~RowsTest() override
    {
        model->features->tiling = noOwned<TilingSession>();
        model.reset();
    }
    QList<Row> rows() { return model->tilingRows(plugin); }
    static QStringList titles(const QList<Row>& list)
    {
        QStringList out;
        for (const Row& row : list)
            out << row.title;
        return out;
    }
    static QStringList commands(const QList<Row>& list)
    {
        QStringList out;
        for (const Row& row : list)
            if (row.icon != QLatin1String("macwindow") && row.icon != QLatin1String("macwindow.on.rectangle"))
                out << row.sub;
        return out;
    }
    static const Row* titled(const QList<Row>& list, const QString& title)
    {
        for (const Row& row : list)
            if (row.title == title)
                return &row;
        return nullptr;
    }
    QList<SimWindow> liveWith(int count)
    {
        app(501, "com.example.Editor");
        const QList<SimWindow> made = windows(501, count);
        startTiling();
        return made;
    }

    std::unique_ptr<Model> model = std::make_unique<Model>();
    PluginInfo plugin;
};

TEST_F(RowsTest, EachStateOfTheSessionHasItsRows)
{
    struct Case {
        const char* state;
        bool trusted;
        QString message;
        QStringList titles;
        QString startSub;
    };
    const Case cases[] = {
        { "idle", true, {}, { "Fenster anordnen", "Einstellungen & Spalten-Demo" },
            "Aktuellen Schreibtisch aufteilen · ⌃⌥Esc zum Beenden" },
        { "idle with a message", true, "Keine Fenster gefunden.",
            { "Fenster anordnen", "Einstellungen & Spalten-Demo" }, "Keine Fenster gefunden." },
        { "idle without accessibility", false, {},
            { "Bedienungshilfen freigeben", "Fenster anordnen", "Einstellungen & Spalten-Demo" },
            "Aktuellen Schreibtisch aufteilen · ⌃⌥Esc zum Beenden" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        simAccessibility().setTrusted(c.trusted);
        session->message = c.message;
        model->query = QStringLiteral("zzz"); // not filtered while idle
        const QList<Row> list = rows();
        EXPECT_EQ(titles(list), c.titles);
        const Row* start = titled(list, "Fenster anordnen");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->sub, c.startSub);
        EXPECT_EQ(start->tag, "↩");
        EXPECT_EQ(start->icon, "play.circle");
    }
    simAccessibility().setTrusted(true);
    session->message = QString();

    // Busy: the scan of a start has not come back yet.
    app(501, "com.example.Editor");
    windows(501, 2);
    session->start();
    ASSERT_TRUE(session->busy());
    const QList<Row> busy = rows();
    ASSERT_EQ(titles(busy), QStringList { "Fenster werden erfasst …" });
    EXPECT_EQ(busy[0].sub, "Abbrechen");
    busy[0].run();
    settle();
    EXPECT_FALSE(session->busy() || session->live());
}

TEST_F(RowsTest, LiveRowsFollowTheLayoutAndTheKeySetting)
{
    liveWith(3);
    QList<Row> list = rows();
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(titles(list.mid(0, 4)),
        (QStringList { "Beenden und Positionen wiederherstellen", "Fensterübersicht", "Einstellungen & Spalten-Demo",
            "Fenster neu erfassen" }));
    EXPECT_EQ(list[0].sub, "Bereich 1 · Spalten · 3 Fenster");
    EXPECT_EQ(list[0].tag, "⌃⌥Esc");
    EXPECT_EQ(list[1].tag, "⌥⇧O");
    for (const Row& row : list)
        EXPECT_FALSE(row.tilingID.has_value()) << row.title.toStdString();
    QStringList shown = commands(list.mid(4));
    EXPECT_FALSE(shown.contains("toggle-overview") || shown.contains("open-settings"));

    struct Case {
        const char* layout;
        QString status;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        { "niri", "Bereich 1 · Spalten · 3 Fenster",
            { "toggle-column-tabbed", "move-column left", "consume-window-into-column", "move-column-to-workspace 2" },
            { "toggle-split", "swap-split" } },
        { "rows", "Bereich 1 · Zeilen · 3 Fenster", { "move-column-to-workspace 2", "focus up" },
            { "toggle-column-tabbed", "move-column left", "move-column right", "consume-window-into-column",
                "expel-window-from-column", "toggle-split", "swap-split" } },
        { "dwindle", "Bereich 1 · Geteilt · 3 Fenster", { "toggle-split", "swap-split" },
            { "toggle-column-tabbed", "move-column right" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        perform(QStringLiteral("set-workspace-layout ") + c.layout);
        list = rows();
        EXPECT_EQ(list[0].sub, c.status);
        shown = commands(list.mid(4));
        for (const QString& command : c.present)
            EXPECT_TRUE(shown.contains(command)) << command.toStdString();
        for (const QString& command : c.absent)
            EXPECT_FALSE(shown.contains(command)) << command.toStdString();
    }

    // Keys off: no hints on the stop row and the commands; the overview keeps its own.
    perform("set-workspace-layout niri");
    TilingPrefs::tilingKeysOff.set(true);
    list = rows();
    EXPECT_EQ(list[0].tag, "");
    for (const Row& row : list.mid(4))
        EXPECT_EQ(row.tag, "") << row.sub.toStdString();
    TilingPrefs::tilingKeysOff.set(false);

    // A key another program holds: no hint on its command, and a row that lists it.
    session->missed = QStringList { "cycle-size forward", "toggle-fullscreen" };
    list = rows();
    EXPECT_EQ(list[4].title, "Belegte Kürzel");
    EXPECT_EQ(list[4].sub, "cycle-size forward, toggle-fullscreen");
    for (const Row& row : list.mid(5)) {
        if (row.sub == "cycle-size forward" || row.sub == "toggle-fullscreen") {
            EXPECT_EQ(row.tag, "") << row.sub.toStdString();
        }
        if (row.sub == "toggle-column-tabbed") {
            EXPECT_EQ(row.tag, "⌥T");
        }
    }
}

TEST_F(RowsTest, WindowRowsSayWhereEachWindowIs)
{
    RunningApp noName = app(502, "com.example.Nameless");
    noName.name = QString();
    simWorkspace().addApp(noName);
    const SimWindow nameless = window(502, QString(), QRectF(50, 50, 500, 400));
    const QList<SimWindow> w = liveWith(4);
    ASSERT_EQ(session->windows.size(), 5);
    // One tiled on workspace 3, one floating, one in scratchpad 3.
    session->select(w[1].number);
    perform("move-to-workspace 3");
    perform("switch-workspace 1");
    session->select(w[2].number);
    perform("toggle-focused-window-floating");
    session->select(w[3].number);
    perform("scratchpad assign 3");

    model->pageParam = QStringLiteral("overview");
    const QList<Row> list = rows();
    QStringList subs;
    for (const Row& row : list) {
        ASSERT_TRUE(row.tilingID.has_value());
        EXPECT_EQ(row.tag, "⇧↩ hierher");
        subs << row.sub;
    }
    const QString editor = QStringLiteral("Editor");
    const QString at = QStringLiteral(" · Eingebaut · Bereich ");
    // The workspaces of each display first, then the floating windows, then the scratchpads.
    EXPECT_EQ(subs,
        (QStringList { "App" + at + "1", editor + at + "1", editor + at + "3", editor + " · Frei · wieder einordnen",
            editor + " · Scratchpad 3 · wieder einordnen" }))
        << subs.join(" | ").toStdString();
    const Row& first = list[0];
    EXPECT_EQ(*first.tilingID, int(nameless.number));
    EXPECT_EQ(first.title, "App");
    EXPECT_EQ(list[2].title, session->windows.value(w[1].number)->info.title);

    // The focused window of the current workspace has its own icon.
    int marked = 0;
    for (const Row& row : list)
        if (row.icon == "macwindow.on.rectangle") {
            ++marked;
            EXPECT_EQ(row.tilingID, std::optional<int>(int(*session->desk().strip().focus)));
        }

    EXPECT_EQ(marked, 1);

    // The query narrows the overview; the application's name matches through the sub.
    model->query = QStringLiteral("scratchpad");
    EXPECT_EQ(rows().size(), 1);
    model->query = QStringLiteral("nichts dergleichen");
    EXPECT_TRUE(rows().isEmpty());

    // Without the overview the window rows join the commands only while a query is typed.
    model->pageParam = QString();
    model->query = QString();
    for (const Row& row : rows())
        EXPECT_FALSE(row.tilingID.has_value());
    model->query = QStringLiteral("editor");
    const QList<Row> found = rows();
    int windowsFound = 0;
    for (const Row& row : found)
        windowsFound += row.tilingID.has_value();
    EXPECT_EQ(windowsFound, 4);
    EXPECT_EQ(titled(found, "Fenster neu erfassen"), nullptr);
}

TEST_F(RowsTest, RowActionsReachTheSessionAndThePanel)
{
    RecordingShell shell;
    InstalledShell installed { shell };
    const QList<SimWindow> w = liveWith(3);
    session->model = model.get();
    model->query = QStringLiteral("x");
    QList<Row> list = rows();
    // The overview row: the page parameter and an empty query.
    model->query = QString();
    list = rows();
    titled(list, "Fensterübersicht")->run();
    EXPECT_EQ(model->pageParam, "overview");
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->selected(), 0);

    // A window row goes to its window's workspace.
    session->select(w[0].number);
    perform("move-to-workspace 5");
    perform("switch-workspace 1");
    list = rows();
    const Row* row = nullptr;
    for (const Row& r : list)
        if (r.tilingID == int(w[0].number))
            row = &r;
    ASSERT_NE(row, nullptr);
    row->run();
    settle();
    EXPECT_EQ(session->desk().index, 4);
    EXPECT_EQ(session->desk().strip().focus, w[0].number);

    // The settings row opens the plug-in's settings page.
    model->pageParam = QString();
    titled(rows(), "Einstellungen & Spalten-Demo")->run();
    EXPECT_EQ(model->route(), "pluginSettings");
    EXPECT_EQ(model->pageParam, "tiling");
    EXPECT_EQ(model->pageTitle, "Fenster");
    session->model = nullptr;
}

} // namespace
