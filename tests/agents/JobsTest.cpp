// Jobs as the panel runs them: on the pool, listed on "jobs", announced by toasts,
// images opened only from the pictures folder.
#include "agents/Jobs.h"
#include "AgentsFixture.h"
#include "FakeBridge.h"
#include "base/Failure.h"
#include "panel/Lifecycle.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Card.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Every job here gets work that blocks on a gate, so a test decides when it ends and can first set
// up the window state, the query or further jobs. start() returns the gate's number, finish()
// opens that gate and waits until the model has marked the matching job as no longer running.
// After that the tests check where the result went: the result page, a toast, an opened file or a
// row on "jobs". Gates count from the oldest job while the job list starts with the newest, and
// finish() converts between the two, so jobs must be started through start() only.
class Jobs : public AgentsTest {
protected:
    Jobs()
    {
        setAppShell(&shell);
        simWorkspace().clearCalls();
    }
    ~Jobs() override
    {
        // A test may end with gates still closed, and their workers would go on polling for good.
        // Opening them all lets each worker return.
        for (auto& gate : gates)
            *gate = true;
        // The condition is never true, so this runs for its full time and lets the last
        // completions arrive while the shell is still installed.
        waitUntil([] { return false; }, 0.1);
        setAppShell(nullptr);
    }

    Model& m() { return *model; }

    // Starts a job whose work waits for its gate, then answers `result` (or throws it).
    int start(const QString& title, const QString& result, bool image = false, bool fails = false)
    {
        // Atomic because the test thread sets it while a pool thread reads it, and shared because
        // the work keeps its own reference and may outlive the vector.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        gates.push_back(gate);
        m().job(title, image, [gate, result, fails]() -> QString {
            while (!*gate)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Takes the path of work that fails: the exception's text becomes the job's output,
            // after "Fehler" and an empty line.
            if (fails)
                throw Failure(result);
            return result;
        });
        return int(gates.size()) - 1;
    }
    // Lets a job's work end and waits until its completion has been applied.
    void finish(int gate)
    {
        // Turns a gate number into a list position. With two jobs, gate 0 is the older one at 2 -
        // 1 - 0 = 1 and gate 1 is the newer one at 0. The id is taken before the gate opens, so
        // the wait follows the job and not its position.
        const QUuid id = m().jobs->at(m().jobs->size() - 1 - gate).id;
        *gates[gate] = true;
        // A job that has vanished from the list also yields false and ends in a timeout. The
        // assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] {
            for (const Job& entry : m().jobs())
                if (entry.id == id)
                    return !entry.running;
            return false;
        }));
    }
    QStringList toastInfos() const
    {
        QStringList list;
        for (const auto& toast : shell.toasts)
            list << toast.title + " | " + toast.info;
        return list;
    }
    QString picture(const QString& relative)
    {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QDir().mkpath(QFileInfo(env.path(relative)).absolutePath());
        image.save(env.path(relative), "PNG");
        return env.path(relative);
    }

    // Starts as the active key window, which means the user is watching; tests that want a toast
    // switch both flags off.
    RecordingShell shell = RecordingShell::frontmost();
    std::vector<std::shared_ptr<std::atomic<bool>>> gates;
};

TEST_F(Jobs, ATextResultShowsAtOnceOnlyWhereTheUserWaitsForIt)
{
    struct Case {
        const char* name;
        bool laterJob;
        const char* query;
        bool key;
        bool resultPage;
    };
    // The first case meets every condition for showing the result at once, and each other case
    // breaks exactly one of them.
    const Case cases[] = {
        { "newest job, jobs page, empty query, panel key", false, "", true, true },
        { "a job started later is the newest", true, "", true, false },
        { "a query is typed", false, "zus", true, false },
        { "the panel is not the key window", false, "", false, false },
    };
    for (const Case& c : cases) {
        shell.toasts.clear();
        shell.isActive = shell.keyWindow = c.key;
        const int first = start("Zusammenfassung", "Der Text");
        // This job's gate stays closed for the rest of the test. In the second case the list then
        // holds three jobs, and finish(1) picks position 3 - 1 - 1 = 1, the one behind the newest.
        if (c.laterJob)
            start("Später", "…");
        // Set after the start, so that it is the query of the "jobs" page the new job has led to.
        m().query = QString::fromUtf8(c.query);
        finish(first);
        if (c.resultPage) {
            EXPECT_EQ(m().route(), "Ergebnis") << c.name;
            EXPECT_EQ(m().prompt(), "Zusammenfassung") << c.name;
            EXPECT_EQ(m().message(), "Der Text") << c.name;
            EXPECT_TRUE(shell.toasts.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(m().route(), "jobs") << c.name;
            EXPECT_EQ(toastInfos(), QStringList { "Zusammenfassung | Abgeschlossen · Ergebnis öffnen" }) << c.name;
        }
    }
}

TEST_F(Jobs, AFailureBecomesTheOutputAndItsToastObeysJobsMute)
{
    // Muting takes away the toast only; output, icon and row text have to be the same in both
    // passes.
    for (const bool muted : { false, true }) {
        PanelPrefs::jobsMute.set(muted);
        shell.toasts.clear();
        const int gate = start("Frage", "Profil codex9 nicht gefunden.", false, true);
        finish(gate);
        const Job& entry = m().jobs->first();
        EXPECT_EQ(entry.output, "Fehler\n\nProfil codex9 nicht gefunden.");
        m().go("jobs");
        const QList<Row> rows = m().rows();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().icon, "doc.text");
        EXPECT_EQ(rows.first().sub, entry.output);
        if (muted) {
            EXPECT_TRUE(shell.toasts.isEmpty());
        } else {
            ASSERT_EQ(shell.toasts.size(), 1);
            EXPECT_EQ(shell.toasts[0].info, "Fehler · Details anzeigen");
            EXPECT_EQ(shell.toasts[0].job, entry.id) << "the toast opens this job";
        }
    }
}

TEST_F(Jobs, RowsWhileRunningAndAfter)
{
    // Longer than a row shows: the sub line is cut to 85 characters while the result page gets all
    // 100.
    const QString longText = QString(100, 'x');
    const int gate = start("Lang", longText);
    m().go("jobs");
    ASSERT_EQ(m().rows().size(), 1);
    EXPECT_EQ(m().rows()[0].icon, "hourglass");
    EXPECT_EQ(m().rows()[0].sub, "Läuft …");
    m().rows()[0].run();
    EXPECT_EQ(m().notice(), "Auftrag läuft …");
    EXPECT_EQ(m().route(), "jobs") << "a running job's row leaves the page as it is";
    // With the panel in front, the finished job would switch to its result page, and the rows read
    // next would no longer be those of "jobs".
    shell.isActive = shell.keyWindow = false;
    finish(gate);
    EXPECT_EQ(m().rows()[0].sub, QString(85, 'x'));
    m().rows()[0].run();
    EXPECT_EQ(m().message(), longText) << "the result page has all of it";
}

TEST_F(Jobs, ImagesOpenOnlyFromThePicturesFolder)
{
    // The file the ".." path leads to really exists, so its refusal is not merely that of a
    // missing file.
    env.write(".ssh/id_ed25519", "geheim");
    const QString inside = picture("Pictures/Delvane/bild.png");
    const QString outside = picture("Downloads/fremd.png");
    // The link's own path lies inside the folder and only its target lies outside, so comparing
    // the unresolved path would let it through.
    QFile::link(outside, env.path("Pictures/Delvane/verweis.png"));
    // The right folder and the right extension but no image content, so the name alone must not be
    // enough.
    env.write("Pictures/Delvane/text.png", "kein Bild");
    struct Case {
        const char* name;
        QString path;
        bool noOpen;
        bool opens;
    };
    const Case cases[] = {
        { "a picture of ours", inside, false, true },
        { "noOpen keeps it closed", inside, true, false },
        { "a picture elsewhere", outside, false, false },
        { "a way out of the folder", env.path("Pictures/Delvane/../../.ssh/id_ed25519"), false, false },
        { "a link out of the folder", env.path("Pictures/Delvane/verweis.png"), false, false },
        { "no image at all", env.path("Pictures/Delvane/text.png"), false, false },
    };
    for (const Case& c : cases) {
        PanelPrefs::noOpen.set(c.noOpen);
        shell.toasts.clear();
        shell.isActive = shell.keyWindow = false; // the result waits behind the toast
        simWorkspace().clearCalls();
        finish(start("Bild generieren", c.path, true));
        EXPECT_EQ(simWorkspace().calls(), c.opens ? QStringList { "openFile " + c.path } : QStringList()) << c.name;
        ASSERT_EQ(toastInfos(), QStringList { "Bild generieren | Abgeschlossen · Ergebnis öffnen" }) << c.name;

        // A click on the toast opens the picture once more, or shows the path.
        simWorkspace().clearCalls();
        shell.calls.clear();
        // The card carries the job's id from the toast, which ties it to one job although all jobs
        // of this loop share a title.
        Lifecycle::openCard(m(), Card(shell.toasts[0].title, shell.toasts[0].info, shell.toasts[0].job));
        // Differs from c.opens in one case: noOpen stops the automatic opening, but a click is an
        // explicit wish and still opens the picture.
        const bool ours = c.path == inside;
        EXPECT_EQ(simWorkspace().calls(), ours ? QStringList { "openFile " + c.path } : QStringList()) << c.name;
        if (ours) {
            EXPECT_TRUE(shell.calls.contains("hide")) << c.name;
        } else {
            EXPECT_EQ(m().route(), "Ergebnis") << c.name;
            EXPECT_EQ(m().message(), c.path) << c.name;
        }
    }
}

// The shell stays in front here, so the path goes straight to the result page, and no toast is
// due.
TEST_F(Jobs, AnImageOutsideIsShownAsTextWhileTheUserWatches)
{
    const QString outside = picture("Downloads/fremd.png");
    finish(start("Bild generieren", outside, true));
    EXPECT_TRUE(simWorkspace().calls().isEmpty());
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().message(), outside);
    EXPECT_TRUE(shell.toasts.isEmpty());
}

TEST_F(Jobs, CompletionsFindTheirOwnJobInAnyOrder)
{
    shell.isActive = shell.keyWindow = false;
    const int a = start("A", "eins");
    const int b = start("B", "zwei");
    // The newer job ends first. Matching completions to jobs by order of arrival would give "A"
    // the text "zwei".
    finish(b);
    finish(a);
    ASSERT_EQ(m().jobs->size(), 2);
    EXPECT_EQ(m().jobs->at(0).title, "B");
    EXPECT_EQ(m().jobs->at(0).output, "zwei");
    EXPECT_EQ(m().jobs->at(1).output, "eins");
}

} // namespace
