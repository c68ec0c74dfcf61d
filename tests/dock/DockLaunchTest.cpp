// Launching from the dock and asking a running application for a new window,
// the debounced refresh of the items and the icon cache, over the sim
// workspace, accessibility and clock.
#include "dock/DockLaunch.h"
#include "dock/ShelfController.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Checks the ways the dock starts an application or gets a further window out of a running one.
// The plain tests call DockLaunch directly: how menu titles are rated, which identifiers have a
// script, what may run twice, and how launch() answers through its callback. MenuSearchTest builds
// a menu bar in the simulated accessibility for one pid, calls newWindow() and reads from the log
// which entry was pressed. ScheduleTest starts a ShelfController on a simulated clock, and its
// refreshes run when a test advances that clock.
TEST(DockLaunchTest, MenuTitlesByHowWellTheySayNewWindow)
{
    // 2 marks a new window entry, 1 a new document entry and 0 one that is not to be pressed. Case
    // and surrounding white space do not count, so a lower-case title with a line break at its end
    // still rates 2, while an added ellipsis, a further word such as öffnen or the word private
    // brings it down to 0.
    const struct {
        const char* title;
        int priority;
    } cases[] = {
        { "New Window", 2 },
        { "Neues Fenster", 2 },
        { "  neues fenster\n", 2 },
        { "Neues Finder-Fenster", 2 },
        { "New Browser Window", 2 },
        { "Neues Terminalfenster", 2 },
        { "NEW TERMINAL", 2 },
        { "Neu", 1 },
        { "New", 1 },
        { "Neues Dokument", 1 },
        { "Neue Textdatei", 1 },
        { "Neues Fenster…", 0 },
        { "New Private Window", 0 },
        { "Neues privates Fenster", 0 },
        { "New Message", 0 },
        { "Neues Fenster öffnen", 0 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockLaunch::priority(QString::fromUtf8(c.title)), c.priority) << c.title;
}

TEST(DockLaunchTest, ScriptsOnlyForTheSixKnownBrowsersAndTheFinder)
{
    EXPECT_EQ(DockLaunch::script(QStringLiteral("com.apple.finder")),
        QStringLiteral("with timeout of 12 seconds\n  tell application id \"com.apple.finder\"\n"
                       "    make new Finder window\n    activate\n  end tell\nend timeout"));
    EXPECT_TRUE(DockLaunch::script(QStringLiteral("com.apple.Safari"))->contains("    make new document\n"));
    for (const char* id :
        { "com.google.Chrome", "com.microsoft.edgemac", "com.brave.Browser", "org.chromium.Chromium" })
        EXPECT_TRUE(DockLaunch::script(QString::fromUtf8(id))->contains("    make new window\n")) << id;
    // An identifier has to match exactly: com.apple.safari differs in case, and a known identifier
    // with text after it finds nothing either.
    for (const char* id : { "unbekannt", "com.apple.safari", "firefox.desktop", "com.apple.finder\" to quit --", "" })
        EXPECT_FALSE(DockLaunch::script(QString::fromUtf8(id))) << id;
    EXPECT_FALSE(DockLaunch::script(std::nullopt));
}

TEST(DockLaunchTest, WhichApplicationsMayRunTwice)
{
    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    AppTraits single;
    single.singleInstance = true;
    ws.setTraits("/Apps/Einzeln.app", single);
    ws.setTraits("/Apps/Mehrfach.app", AppTraits {});
    // Unlesbar.app has no traits set and is still allowed, so unknown traits do not refuse. Finder
    // is refused without a singleInstance trait. A missing identifier does not refuse either.
    const struct {
        const char* path;
        std::optional<QString> identifier;
        bool allowed;
    } cases[] = {
        { "/System/Library/CoreServices/Finder.app", QStringLiteral("com.apple.finder"), false },
        { "/Apps/Einzeln.app", QStringLiteral("local.einzeln"), false },
        { "/Apps/Mehrfach.app", QStringLiteral("local.mehrfach"), true },
        { "/Apps/Unlesbar.app", QStringLiteral("local.unlesbar"), true },
        { "/Apps/Mehrfach.app", std::nullopt, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockLaunch::canDuplicate(QUrl::fromLocalFile(c.path), c.identifier), c.allowed) << c.path;

    // Never this program itself, by its own identifier or the one the workspace
    // knows it by.
    EXPECT_FALSE(DockLaunch::canDuplicate(QUrl::fromLocalFile("/Apps/Mehrfach.app"), QStringLiteral("local.delvane")));
    RunningApp self;
    self.pid = ws.ownPid();
    self.bundleId = "delvane.desktop";
    self.regular = false;
    ws.addApp(self);
    EXPECT_FALSE(
        DockLaunch::canDuplicate(QUrl::fromLocalFile("/Apps/Mehrfach.app"), QStringLiteral("delvane.desktop")));
    // Once the workspace lists this process under delvane.desktop, that identifier stands for the
    // program and local.delvane, refused above, no longer does.
    EXPECT_TRUE(DockLaunch::canDuplicate(QUrl::fromLocalFile("/Apps/Mehrfach.app"), QStringLiteral("local.delvane")));
}

// A menu bar scripted into the sim accessibility: the system menu first, then
// menus of entries. An entry is a title with its state.
struct Entry {
    // Not explicit and with defaults, so that menus can be written as braces: { "Neu", true, "n" }
    // is an enabled entry with the key n and no submenu.
    Entry(QString title, bool enabled = true, QString key = {}, bool submenu = false)
        : title(std::move(title))
        , enabled(enabled)
        , key(std::move(key))
        , submenu(submenu)
    {
    }
    QString title;
    bool enabled;
    QString key; // its shortcut's key
    bool submenu;
};

// Gives pid 700 a menu bar made of linked elements: the bar's children are the menu titles, a
// title's child is a list with the menu role, and the list's children are the entries. menu() adds
// one such branch and returns the entries in order, so a test can name the one it expects pressed
// by its index.
class MenuSearchTest : public ::testing::Test {
protected:
    static constexpr qint32 pid = 700;

    // Adds a menu to the bar; returns its entries' elements.
    QList<AXElement> menu(const QString& title, const QList<Entry>& entries)
    {
        SimAccessibility& ax = simAccessibility();
        const AXElement item { pid, next++ };
        const AXElement list { pid, next++ };
        ax.put(item, AX::title, title);
        ax.put(item, AX::children, QList<AXElement> { list });
        ax.put(list, AX::role, AX::menuRole);
        QList<AXElement> elements;
        for (const Entry& entry : entries) {
            const AXElement element { pid, next++ };
            ax.put(element, AX::title, entry.title);
            ax.put(element, AX::enabled, entry.enabled);
            if (!entry.key.isEmpty())
                ax.put(element, AX::menuItemCmdChar, entry.key);
            // The child has no attributes; that it exists is what makes the entry a submenu.
            if (entry.submenu)
                ax.put(element, AX::children, QList<AXElement> { AXElement { pid, next++ } });
            elements.append(element);
        }
        ax.put(list, AX::children, elements);
        bar.append(item);
        ax.put(barElement, AX::children, bar);
        return elements;
    }

    void SetUp() override
    {
        simAccessibility().put(simAccessibility().application(pid), AX::menuBar, barElement);
        // Its entry would fit, so a search that began here would press it and upset the expected
        // results.
        menu("Apple", { { "Neues Fenster" } }); // the system's, never searched
    }

    // Picks the press lines out of the log in order; a press that failed is among them.
    QStringList presses() const
    {
        QStringList list;
        for (const QString& line : simAccessibility().log())
            if (line.startsWith("perform "))
                list.append(line);
        return list;
    }
    static QString pressOf(const AXElement& element) { return "perform " + describe(AXValue(element)) + " AXPress"; }

    TestEnv env;
    quint64 next = 10;
    const AXElement barElement { pid, 1 };
    QList<AXElement> bar;
};

TEST_F(MenuSearchTest, ANewWindowEntryAnywhereWinsOverAnEarlierNewDocument)
{
    const auto file = menu("Ablage", { { "Neu", true, "n" }, { "Öffnen …" } });
    // The first title ends in an ellipsis and the second is disabled, so the third, window[2], is
    // the one to press. Neu with its key n would do if there were no window entry.
    const auto window = menu("Fenster", { { "Neues Fenster…" }, { "Neues Fenster", false }, { "Neues Fenster" } });
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::opened);
    EXPECT_EQ(presses(), (QStringList { pressOf(window[2]) }));
}

TEST_F(MenuSearchTest, ANewDocumentEntryOnlyWithTheKeyN)
{
    // The first entry lacks the key, so the search takes file[1]; the capital N counts, and the
    // later Neu does not displace it.
    const auto file = menu("Ablage", { { "Neu" }, { "Neues Dokument", true, "N" }, { "Neu", true, "n" } });
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::opened);
    EXPECT_EQ(presses(), (QStringList { pressOf(file[1]) }));
}

TEST_F(MenuSearchTest, NothingPressableIsNotFound)
{
    // Each entry is ruled out for its own reason: no key n, disabled, opens a submenu, or a title
    // that fits nothing.
    menu("Ablage", { { "Neu" }, { "Neues Fenster", false }, { "Neues Fenster", true, {}, true }, { "Schließen" } });
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::notFound);
    EXPECT_TRUE(presses().isEmpty());
}

TEST_F(MenuSearchTest, OnlySevenMenusOfFiftyEntriesAreSearched)
{
    QList<Entry> filler(50, Entry { "Etwas" });
    for (int i = 0; i < 6; ++i)
        menu("Menü", {});
    // Seventh after the system menu, with the fitting entry in place 51, one past the limit of
    // fifty; the next menu is one past the limit of seven. Either would be found if its limit were
    // larger by one.
    const auto late = menu("Siebtes", filler + QList<Entry> { { "Neues Fenster" } });
    const auto eighth = menu("Achtes", { { "Neues Fenster" } });
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::notFound);
    Q_UNUSED(late);
    Q_UNUSED(eighth);
}

TEST_F(MenuSearchTest, APressThatFailsAndNoAccess)
{
    const auto file = menu("Ablage", { { "Neues Fenster" } });
    simAccessibility().failActions(file[0]);
    // A fitting entry was found but could not be pressed, which is failed and not notFound.
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::failed);
    simAccessibility().setTrusted(false);
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::notFound);
    EXPECT_EQ(presses().size(), 1);
    // No menu bar at all.
    simAccessibility().setTrusted(true);
    EXPECT_EQ(DockLaunch::newWindow(pid + 1), DockLaunch::Result::notFound);
}

TEST_F(MenuSearchTest, TheApplicationsOwnNewWindowActionComesFirst)
{
    menu("Ablage", { { "Neues Fenster" } });
    RunningApp app;
    app.pid = pid;
    app.bundlePath = "/usr/share/applications/browser.desktop";
    simWorkspace().addApp(app);
    AppTraits traits;
    // The private one stands first, so taking simply the first action would be noticed.
    traits.actions = { "new-private-window", "new-window" };
    simWorkspace().setTraits(app.bundlePath, traits);
    simWorkspace().clearCalls();
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::opened);
    EXPECT_EQ(simWorkspace().calls(), (QStringList { "runAction /usr/share/applications/browser.desktop new-window" }));
    EXPECT_TRUE(presses().isEmpty());
    // It could not be started: that is the answer, the menus are not asked.
    simWorkspace().setFailOpen(true);
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::failed);
    EXPECT_TRUE(presses().isEmpty());
    // Without such an action the menus are searched.
    simWorkspace().setTraits(app.bundlePath, AppTraits {});
    EXPECT_EQ(DockLaunch::newWindow(pid), DockLaunch::Result::opened);
    EXPECT_EQ(presses().size(), 1);
}

TEST(DockLaunchTest, LaunchesOrStartsAnotherInstance)
{
    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    std::optional<RunningApp> launched;
    // A value that done() does not pass in this test: success gives an empty text and failure a
    // message. It is reset before a further launch, and waitUntil() sees by its change that the
    // answer has come.
    QString problem = "offen";
    const auto done = [&](std::optional<RunningApp> app, QString error) {
        launched = app;
        problem = error;
    };
    DockLaunch::launch(QUrl::fromLocalFile("/Apps/Notizen.app"), false, done);
    ASSERT_TRUE(waitUntil([&] { return problem != "offen"; }));
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->bundlePath, "/Apps/Notizen.app");
    EXPECT_TRUE(problem.isEmpty());
    const qint32 first = launched->pid;

    // Again: the running one is activated. Separate: a process of its own.
    problem = "offen";
    DockLaunch::launch(QUrl::fromLocalFile("/Apps/Notizen.app"), false, done);
    ASSERT_TRUE(waitUntil([&] { return problem != "offen"; }));
    EXPECT_EQ(launched->pid, first);
    problem = "offen";
    DockLaunch::launch(QUrl::fromLocalFile("/Apps/Notizen.app"), true, done);
    ASSERT_TRUE(waitUntil([&] { return problem != "offen"; }));
    EXPECT_NE(launched->pid, first);
    EXPECT_TRUE(ws.calls().contains("launchInstance /Apps/Notizen.app"));

    ws.setFailOpen(true);
    problem = "offen";
    DockLaunch::launch(QUrl::fromLocalFile("/Apps/Notizen.app"), false, done);
    ASSERT_TRUE(waitUntil([&] { return problem != "offen"; }));
    EXPECT_FALSE(launched);
    EXPECT_EQ(problem, "Programm konnte nicht geöffnet werden.");
}

// Starts with one application, pid 7, that has a slot and no windows. changes counts the
// controller's changed signals and is zeroed after the first refresh, so a test sees just its own.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        QObject::connect(&shelf, &ShelfController::changed, [this] { ++changes; });
        RunningApp app;
        app.pid = 7;
        app.bundlePath = "/Safari.app";
        app.bundleId = "com.apple.Safari";
        simWorkspace().addApp(app);
        // The launch asked for a refresh; let it run.
        env.clock().advance(1);
        ASSERT_EQ(shelf.items.size(), 1);
        changes = 0;
    }

    void window(quint32 number) { simWindowServer().addWindow(7, number, "Fenster", QRectF(0, 0, 400, 300)); }

    TestEnv env;
    ShelfController shelf;
    int changes = 0;
};

TEST_F(ScheduleTest, TenRequestsGiveOneRefresh)
{
    for (int i = 0; i < 10; ++i) {
        window(quint32(100 + i));
        shelf.schedule();
        // Ten steps make 0.2 s, so 0.08 s are left of the delay. If a later request restarted it,
        // the last one at 0.18 s would put the refresh at 0.46 s.
        env.clock().advance(0.02);
    }
    EXPECT_EQ(shelf.items.value(0).count, 0) << "not before 0.28 s";
    // The delay runs from the first request; the later ones do not put it off.
    env.clock().advance(0.28 - 0.2);
    EXPECT_EQ(shelf.items.value(0).count, 10);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(shelf.queued.active());
    env.clock().advance(5);
    EXPECT_EQ(changes, 1);
}

TEST_F(ScheduleTest, ApplicationsAndSpacesAskForTheRefresh)
{
    window(100);
    Q_EMIT simWorkspace().activated(7);
    EXPECT_TRUE(shelf.queued.active());
    env.clock().advance(ShelfController::scheduleDelay);
    EXPECT_EQ(shelf.items.value(0).count, 1);
    window(101);
    Q_EMIT simWorkspace().activeSpaceChanged();
    EXPECT_TRUE(shelf.queued.active());
    env.clock().advance(ShelfController::scheduleDelay);
    EXPECT_EQ(shelf.items.value(0).count, 2);
    // Stopped, nothing is pending and nothing asks any more.
    shelf.schedule();
    shelf.stop();
    EXPECT_FALSE(shelf.queued.active());
    Q_EMIT simWorkspace().activeSpaceChanged();
    EXPECT_FALSE(shelf.queued.active());
    EXPECT_EQ(env.clock().pending(), 0);
}

TEST_F(ScheduleTest, AnOpenedWindowIsCountedAlsoWhenItComesLate)
{
    shelf.openedWindow();
    env.clock().advance(0.3);
    EXPECT_EQ(shelf.items.value(0).count, 0);
    window(100);
    // The window came at 0.3 s and at 1.1 s is not counted yet. A later look follows by itself
    // within the next 0.3 s and the delay, and finds it.
    env.clock().advance(0.8);
    EXPECT_EQ(shelf.items.value(0).count, 0);
    env.clock().advance(0.3 + ShelfController::scheduleDelay);
    EXPECT_EQ(shelf.items.value(0).count, 1);
}

TEST_F(ScheduleTest, IconsAreMadeOncePerBundle)
{
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    simWorkspace().setIcon("/Safari.app", red);
    const QIcon icon = shelf.icon(shelf.items.value(0));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(256, 256).toImage().pixelColor(128, 128), QColor(Qt::red));
    EXPECT_EQ(icon.availableSizes().value(0), QSize(256, 256));
    // Kept: another picture of the workspace does not replace it.
    QImage blue = red;
    blue.fill(Qt::blue);
    simWorkspace().setIcon("/Safari.app", blue);
    EXPECT_EQ(shelf.icon(shelf.items.value(0)).cacheKey(), icon.cacheKey());
    EXPECT_EQ(shelf.appIcons.maxCost(), 80);
    shelf.stop();
    EXPECT_EQ(shelf.appIcons.count(), 0);
    ShelfItem item;
    item.url = QUrl::fromLocalFile("/Safari.app");
    // stop() emptied the cache, so the icon is made anew from the picture now set; an item with
    // just a url is enough.
    EXPECT_EQ(shelf.icon(item).pixmap(256, 256).toImage().pixelColor(128, 128), QColor(Qt::blue));
}

} // namespace
