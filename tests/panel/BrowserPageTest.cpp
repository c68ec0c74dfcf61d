/*
 * Runs panel commands through the model and waits for what their work leaves behind: the tab list,
 * a notice or a finished job. The browser tests put a simulated app and a canned script answer in
 * place before a row runs, while the last test writes a real script to disk. Results arrive after
 * the call returns, so waitUntil stands between starting work and checking it.
 */
#include "PanelFixture.h"

#include "platform/real/SystemAutomation.h"
#include "platform/sim/SimAutomation.h"
#include "platform/sim/SimWorkspace.h"
#include "windows/internal/TabSearch.h"

#include <QDir>
#include <QFile>

namespace {

class BrowserPage : public PanelTest {
protected:
    // The page's work runs as the "browser" plug-in's "tabs" command.
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("browser", { "tabs" })); }
};

TEST_F(BrowserPage, ListsTabsThenNarrowsThemByTheQuery)
{
    RunningApp safari;
    safari.pid = 4242;
    safari.name = "Safari";
    safari.bundleId = TabSearch::bundleId(true);
    simWorkspace().addApp(safari);
    // The answer is tied to the script's text. Each line holds an id, a title and an address,
    // parted by tabs.
    simAutomation().answer(
        TabSearch::script(true), QByteArray("1-1\tNachrichten\thttps://a.example/\n1-2\tWetter\thttps://b.example/\n"));

    QList<Row> rows = m().browserPluginRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, "Safari durchsuchen");
    EXPECT_EQ(rows[1].title, "Chrome durchsuchen");

    rows[0].run();
    ASSERT_TRUE(waitUntil([&] { return m().data.size() == 2; }));
    EXPECT_EQ(m().notice(), "2 Tabs in Safari");

    // The rows fetched earlier predate the tabs. A new read gives two list rows plus two tabs,
    // four in all.
    rows = m().browserPluginRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2].title, "Nachrichten");
    EXPECT_EQ(rows[2].sub, "https://a.example/");
    EXPECT_EQ(rows[2].tag, "Safari");

    m().query = QString("wett");
    rows = m().browserPluginRows();
    ASSERT_EQ(rows.size(), 3); // the two list rows are never filtered
    EXPECT_EQ(rows[2].title, "Wetter");
}

TEST_F(BrowserPage, ABrowserThatIsNotRunningShowsItsName)
{
    QList<Row> rows = m().browserPluginRows();
    rows[1].run();
    ASSERT_TRUE(waitUntil([&] { return !m().notice().isEmpty(); }));
    EXPECT_EQ(m().notice(), "Google Chrome ist nicht geöffnet.");
}

TEST_F(BrowserPage, ScriptCommandRunsInTheRealWorker)
{
    const QString folder = env.path("plugins/upper.delvane");
    QDir().mkpath(folder);
    QFile script(folder + "/main.js");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("const plugin = definePlugin({ run: ({ text }) => text.toUpperCase() });");
    // Closing writes out the buffered text, so the worker finds the whole script.
    script.close();
    PluginInfo upper = TestRegistry::plugin("upper", { "laut" }, 2);
    upper.dir = folder;
    TestRegistry::activate(upper);

    m().quickCommand("laut", QString());
    ASSERT_EQ(m().route(), "Eingabe");
    ASSERT_TRUE(m().submit);
    m().submit(QStringLiteral("leise"));
    // The empty check comes first because first() needs a job to exist.
    ASSERT_TRUE(waitUntil([&] { return !m().jobs().isEmpty() && !m().jobs().first().running; }, 15));
    EXPECT_EQ(m().jobs().first().output, "LEISE");
}

} // namespace
