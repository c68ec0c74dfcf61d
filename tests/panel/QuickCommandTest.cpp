/*
 * Exercises how the model carries out a command: opening a link, showing a built-in page,
 * collecting text for a script that runs as a job, and running a tool in the background. The tests
 * fill the registry, start a command and then read the route, the error, the jobs and the recorded
 * shell and service calls. Jobs and tools finish later, so the tests wait for the running or
 * loading flag to fall before they look at results. A prepared submit or a running tool is tied to
 * the plug-in it started with, and some tests change that plug-in midway to see the work dropped.
 */
#include "PanelFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/sim/SimFileChooser.h"

#include <QThread>

#include <atomic>

namespace {

class QuickCommands : public PanelTest {
protected:
    void SetUp() override { TestRegistry::firstParty(); }
};

TEST_F(QuickCommands, LinkCommand)
{
    TestRegistry::activate(TestRegistry::link("docs", "docs", "https://example.org/a"));
    m().go("skills");
    m().query = QString("q");
    // Moving to a page records shell calls of its own; clearing them leaves just those of the
    // link.
    shell.calls.clear();
    // A link hides the panel and opens its address. The text passed along is not used, and the
    // page and query behind the panel stay as they were.
    m().quickCommand("docs", "ignored");
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    EXPECT_EQ(workspaceCalls(), QStringList { "openURL https://example.org/a" });
    EXPECT_EQ(m().route(), "skills");
    EXPECT_EQ(m().query(), "q");
}

TEST_F(QuickCommands, NotACommandDoesNothing)
{
    m().go("skills");
    m().quickCommand("fehlt", "x");
    EXPECT_EQ(m().route(), "skills");
    EXPECT_TRUE(shell.calls.count("hide") == 0);
}

TEST_F(QuickCommands, ScriptCommandOpensTheInputPageAndRunsAJob)
{
    PluginInfo notes = TestRegistry::plugin("notes", { "summary", "settings" }, 2);
    notes.name = "Notizen";
    TestRegistry::activate(notes);
    // The command is called "settings" like a built-in route, so it is offered with the plug-in id
    // in front.
    ASSERT_TRUE(plugins().commandFor("notes:settings"));

    QStringList runs;
    // The stub writes to a local list by reference, so the job has to end before the test returns.
    m().runScript = [&runs](const PluginInfo& plugin, const QString& command, const QString& text) {
        runs << plugin.id + " " + command + " " + text;
        return QStringLiteral("erledigt: ") + text;
    };
    m().go("skills");
    // The script does not run yet. The command prepares the input page, puts the given text into
    // the draft and leaves the actual run in submit.
    m().quickCommand("notes:settings", "Anfang");
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Notizen");
    EXPECT_EQ(m().detail(), "Lokaler Textbefehl · notes · maximal 64 KB");
    EXPECT_EQ(m().draft(), "Anfang");
    EXPECT_EQ(m().activeTool, "notes:settings");
    EXPECT_FALSE(m().currentChat);
    ASSERT_TRUE(m().submit);
    EXPECT_EQ(m().history->last().route, "skills");

    // Submitting adds the job and moves to the jobs page at once; the output follows when the
    // script has returned.
    m().submit("Text");
    EXPECT_EQ(m().route(), "jobs");
    ASSERT_EQ(m().jobs->size(), 1);
    EXPECT_EQ(m().jobs->first().title, "Notizen");
    ASSERT_TRUE(waitUntil([&] { return !m().jobs->first().running; }));
    EXPECT_EQ(runs, QStringList { "notes settings Text" }) << "the command id is the part after the colon";
    EXPECT_EQ(m().jobs->first().output, "erledigt: Text");
    EXPECT_TRUE(shell.calls.contains("toast Notizen"));
}

TEST_F(QuickCommands, SubmitAfterThePluginChangedDoesNothing)
{
    TestRegistry::activate(TestRegistry::plugin("notes", { "notiz" }, 2));
    int runs = 0;
    m().runScript = [&runs](const PluginInfo&, const QString&, const QString&) {
        ++runs;
        return QString();
    };
    m().quickCommand("notiz", "");
    // This copy stays callable after the registry changes, as an input page that was opened
    // earlier would be.
    auto submit = m().submit;

    PluginInfo updated = TestRegistry::plugin("notes", { "notiz" }, 2);
    // Id and command stay the same, so the revision alone has to make the old submit refuse.
    // Further down the plug-in is missing altogether.
    updated.revision = "rev-neu";
    TestRegistry::activate(updated);
    submit("Text");
    EXPECT_TRUE(m().jobs->isEmpty());

    TestRegistry::deactivate("notes");
    submit("Text");
    EXPECT_TRUE(m().jobs->isEmpty());
    EXPECT_EQ(runs, 0);
}

TEST_F(QuickCommands, AFailingScriptBecomesTheJobsOutput)
{
    pref().setBoolean("jobsMute", true);
    TestRegistry::activate(TestRegistry::plugin("notes", { "notiz" }, 2));
    m().runScript = [](const PluginInfo&, const QString&, const QString&) -> QString {
        // The exception does not reach the caller of submit. The job ends normally and shows the
        // message below the heading "Fehler".
        throw Failure("Eingabe zu lang oder Befehl ungültig");
    };
    m().quickCommand("notiz", "");
    m().submit("x");
    ASSERT_TRUE(waitUntil([&] { return !m().jobs->first().running; }));
    EXPECT_EQ(m().jobs->first().output, "Fehler\n\nEingabe zu lang oder Befehl ungültig");
    EXPECT_FALSE(shell.calls.contains("toast Notes")) << "jobsMute silences the toast";
}

TEST_F(QuickCommands, BuiltInPagesRefreshWhatTheyShow)
{
    pref().setBoolean("clipRecord", true);
    struct Case {
        const char* plugin;
        const char* command;
        // The exact calls in order. Tabs and canvas just mirror the query, while the other four
        // pages also load or capture something.
        QStringList calls;
    };
    // The reset empties the query and the seed fills it: both mirror into the dock.
    const Case cases[] = {
        { "fans", "fan", { "ShelfController.updateQuery", "ShelfController.updateQuery", "FanSession.refresh" } },
        { "audio", "audio", { "ShelfController.updateQuery", "ShelfController.updateQuery", "Model.loadAudio" } },
        { "email", "mail", { "ShelfController.updateQuery", "ShelfController.updateQuery", "MailInbox.load" } },
        { "clipboard", "clip", { "ShelfController.updateQuery", "ShelfController.updateQuery", "QuickTools.capture" } },
        { "browser", "tabs", { "ShelfController.updateQuery", "ShelfController.updateQuery" } },
        { "canvas", "canvas", { "ShelfController.updateQuery", "ShelfController.updateQuery" } },
    };
    for (const auto& c : cases) {
        TestRegistry::activate(TestRegistry::plugin(c.plugin, { c.command }));
        // The reset comes before listen(), so that its own calls do not count towards the case.
        m().reset("", true, std::nullopt);
        serviceCalls.listen();
        m().quickCommand(c.command, "seed");
        EXPECT_EQ(serviceCalls.take(), c.calls) << c.plugin;
        EXPECT_EQ(m().route(), c.command);
        EXPECT_EQ(m().activeTool, c.command);
        EXPECT_EQ(m().query(), "seed");
        EXPECT_EQ(m().selected(), 0);
    }
}

TEST_F(QuickCommands, MonitorListsProcesses)
{
    TestRegistry::activate(TestRegistry::plugin("monitor", { "prozesse" }));
    m().quickCommand("prozesse", "");
    // Loading is already set when quickCommand() returns; the list of processes arrives later.
    EXPECT_TRUE(m().loading());
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    EXPECT_TRUE(m().error.isEmpty());
}

// Work that waits until the test lets it finish.
struct Gate {
    std::atomic<bool> open { false };
    // Counters instead of flags, because one gate serves several runs: a test waits for started ==
    // 2 to know that the second run is under way.
    std::atomic<int> started { 0 };
    std::atomic<int> finished { 0 };
    void wait()
    {
        ++started;
        // The flag is polled from the worker thread while the test sets it from its own, hence the
        // atomics.
        while (!open)
            QThread::msleep(1);
        ++finished;
    }
};

TEST_F(QuickCommands, RunToolOneAtATimeAndDroppedWhenStale)
{
    TestRegistry::activate(TestRegistry::plugin("capture", { "ocr" }));
    TestRegistry::activate(TestRegistry::plugin("browser", { "tabs" }));
    m().reset("tabs", true, std::nullopt);
    // Shared with the work by value, so a worker that is still running keeps its gate alive.
    auto gate = std::make_shared<Gate>();
    QStringList applied;
    auto work = [gate] {
        gate->wait();
        return QStringLiteral("Ergebnis");
    };
    auto apply = [&applied](QString value) { applied << value; };

    m().runTool<QString>("tabs", work, apply);
    EXPECT_TRUE(m().loading());
    m().runTool<QString>("tabs", work, apply); // ignored: one run at a time
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    EXPECT_EQ(applied, QStringList { "Ergebnis" });
    // The second call was refused and not queued: it would otherwise have raised the count to 2
    // once the gate opened.
    EXPECT_EQ(gate->started, 1);

    // The page changes while the tool runs: the result is never shown.
    gate->open = false;
    m().runTool<QString>("tabs", work, apply);
    // The page may change only after the work has begun, or the test would not cover a run in
    // progress.
    ASSERT_TRUE(waitUntil([&] { return gate->started == 2; }));
    m().go("jobs");
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return gate->finished == 2; }));
    // finished rises just before the work returns, so the result may still be on its way to the
    // main thread. The pause and the drained events give a wrong delivery the chance to show up.
    QThread::msleep(20);
    drainEvents();
    EXPECT_EQ(applied.size(), 1);
    EXPECT_FALSE(m().loading());
    EXPECT_TRUE(m().notice().isEmpty());

    // The command moves to another plug-in while it runs: dropped as well.
    gate->open = false;
    m().runTool<QString>("tabs", work, apply);
    ASSERT_TRUE(waitUntil([&] { return gate->started == 3; }));
    // No page change this time: while the work is held, "tabs" passes from browser to other.
    // Loading still ends, but the value is not applied.
    TestRegistry::deactivate("browser");
    TestRegistry::activate(TestRegistry::plugin("other", { "tabs" }));
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
    drainEvents();
    EXPECT_EQ(applied.size(), 1);

    // A command that is no plug-in command does not run.
    m().runTool<QString>("fehlt", work, apply);
    // No wait is needed, since a refused call does not set loading in the first place.
    EXPECT_FALSE(m().loading());
}

TEST_F(QuickCommands, RunToolFailure)
{
    TestRegistry::activate(TestRegistry::plugin("capture", { "ocr" }));
    struct Case {
        const char* command;
        bool showsPanel;
    };
    TestRegistry::activate(TestRegistry::plugin("browser", { "tabs" }));
    // Both failures set the error and the notice. For "ocr" the panel is also brought up with
    // "show", for "tabs" it is left as it is.
    for (const Case& c : { Case { "tabs", false }, Case { "ocr", true } }) {
        shell.calls.clear();
        m().reset(c.command, true, std::nullopt);
        m().runTool<QString>(
            c.command, []() -> QString { throw Failure("Kein Text gefunden"); }, [](QString) {});
        ASSERT_TRUE(waitUntil([&] { return !m().loading(); }));
        EXPECT_EQ(m().error, "Kein Text gefunden");
        EXPECT_EQ(m().notice(), "Kein Text gefunden");
        EXPECT_EQ(shell.calls.contains("show"), c.showsPanel) << c.command;
    }
}

TEST_F(QuickCommands, FileTools)
{
    const QUrl file = QUrl::fromLocalFile("/p/bild.png");
    m().go("skills");
    m().fileTools(file);
    EXPECT_EQ(m().route(), "skills") << "without the files plug-in nothing changes";

    // The page that opens is the command the files plug-in registered, here "datei".
    TestRegistry::activate(TestRegistry::plugin("files", { "datei" }));
    m().fileTools(file);
    EXPECT_EQ(m().route(), "datei");
    EXPECT_EQ(m().toolFile, file);
    EXPECT_EQ(m().activeTool, "datei");
}

TEST_F(QuickCommands, ChooseFileGoesThroughThePlatformChooser)
{
    TestRegistry::activate(TestRegistry::plugin("files", { "datei" }));
    m().go("skills");
    // No answer stands for a cancelled dialog: the chooser was asked once and the page stays.
    simFileChooser().setAnswer(std::nullopt);
    m().chooseFile();
    EXPECT_EQ(simFileChooser().asked(), 1);
    EXPECT_EQ(simFileChooser().lastRequest().title, "Datei auswählen");
    EXPECT_FALSE(simFileChooser().lastRequest().images);
    EXPECT_EQ(m().route(), "skills");

    // The chosen path becomes a local file URL and ends on the same page as fileTools().
    simFileChooser().setAnswer(QString("/p/brief.pdf"));
    m().chooseFile();
    EXPECT_EQ(m().route(), "datei");
    EXPECT_EQ(m().toolFile, QUrl::fromLocalFile("/p/brief.pdf"));
}

} // namespace
