// Image prompts from the "generate" page through the bridge, with the Gemini key
// from the keychain.
#include "AgentsFixture.h"
#include "FakeBridge.h"
#include "panel/PanelPrefs.h"
#include "platform/Keychain.h"
#include "platform/Secret.h"
#include "platform/real/SecretServiceKeychain.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "support/SecretServiceSession.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>

namespace {

// Image prompts run end to end against fakes: a page row or imagePrompt() opens the input page,
// its submit callback starts a job, and the bridge answers with a scripted picture path or an
// error. The tests then compare the job's output, the options the bridge recorded, the files the
// simulated workspace opened and the toasts the shell collected. An answer has to be scripted
// before the job starts, and the bridge's records are read only after the wait for that job. The
// shared shell counts as inactive, so a finished job announces itself by toast instead of taking
// over the page.
class ImageJobs : public AgentsTest {
protected:
    ImageJobs()
    {
        // The installed pointer refers to a member of this fixture. The destructor body takes it
        // out again before members are destroyed, so the base class never tears down with a
        // dangling shell.
        setAppShell(&shell);
        shell.isActive = shell.keyWindow = false;
        // Without this, profiles already in the model would add rows of their own to the
        // "generate" page.
        model->profiles.clear();
        simWorkspace().clearCalls();
    }
    ~ImageJobs() override { setAppShell(nullptr); }

    Model& m() { return *model; }
    // Writes a real PNG, because a job opens its result only if the file is an image inside the
    // pictures folder; an invented path would end up as text.
    QString picture(const QString& name)
    {
        QDir().mkpath(env.path("Pictures/Delvane"));
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::green);
        image.save(env.path("Pictures/Delvane/" + name), "PNG");
        return env.path("Pictures/Delvane/" + name);
    }
    bool jobsDone()
    {
        // An empty list counts as not done. A prompt that never started a job therefore runs into
        // the time limit instead of passing as finished.
        return waitUntil(
            [&] {
                for (const Job& entry : m().jobs())
                    if (entry.running)
                        return false;
                return !m().jobs->isEmpty();
            },
            20);
    }
    QStringList titles()
    {
        // Joining title, sub and tag lets one list comparison check the fields, the number of rows
        // and their order together.
        QStringList list;
        for (const Row& row : m().rows())
            list << row.title + " | " + row.sub + " | " + row.tag;
        return list;
    }

    RecordingShell shell = RecordingShell::frontmost();
    FakeBridge bridge { env };
};

TEST_F(ImageJobs, GenerateRowsForEveryCodexProfileThenGemini)
{
    m().go("generate");
    EXPECT_EQ(titles(), QStringList { "Image · Nano Banana | gemini-3.1-flash-image | Gemini API" })
        << "the stand-in default profile is not listed";
    // The Claude profile sits between the two Codex ones, so the expected list shows both that it
    // gets no row and that the Codex rows keep the order of the profiles, with Gemini after them.
    m().profiles = { Record { "Codex · Standard", "", "codex0", "/a", std::nullopt },
        Record { "Claude · Standard", "", "claude0", "/b", std::nullopt },
        Record { "Codex · Arbeit", "", "codex1", "/c", std::nullopt } };
    PanelPrefs::model.set("gemini-2.5-flash-image");
    EXPECT_EQ(titles(),
        (QStringList { "Image · Codex · Standard | Modell auswählen | Codex CLI",
            "Image · Codex · Arbeit | Modell auswählen | Codex CLI",
            "Image · Nano Banana | gemini-2.5-flash-image | Gemini API" }));
}

TEST_F(ImageJobs, ACodexModelRowAsksForThePromptAndStartsAnImageJob)
{
    const QString path = picture("leuchtturm.png");
    bridge.answer("codexModels",
        { { QJsonArray { QJsonObject {
            { "title", "gpt-image-1" }, { "sub", "" }, { "id", "gpt-image-1" }, { "info", "Codex CLI" } } } } });
    // One scripted answer serves both prompts below, which is why both jobs end with the same
    // path.
    bridge.answer("codexImage", { { QJsonValue(path) } });
    m().chooseModel(Record { "Codex · Standard", "", "codex0", "/a", std::nullopt });
    ASSERT_TRUE(waitUntil([&] { return !m().loading(); }, 20));
    ASSERT_EQ(m().rows().size(), 1);
    m().rows()[0].run();
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Bild generieren");
    EXPECT_EQ(m().detail(), "Codex · Standard · gpt-image-1 · Codex CLI");
    EXPECT_FALSE(m().currentChat);
    // A copy, because the first call moves on to the "jobs" page and the callback is needed once
    // more, whatever that move does to the member.
    const auto submit = m().submit;
    submit("Ein Leuchtturm");
    EXPECT_EQ(m().route(), "jobs");
    submit("Noch einer"); // a second prompt while the first runs is a second job
    ASSERT_TRUE(jobsDone());
    ASSERT_EQ(m().jobs->size(), 2);
    EXPECT_EQ(m().jobs->at(0).title, "Bild · gpt-image-1");
    EXPECT_TRUE(m().jobs->at(0).isImage);
    EXPECT_EQ(m().jobs->at(0).output, path);
    // Each of the two jobs opens its own result, so the same path appears twice.
    EXPECT_EQ(simWorkspace().calls(), (QStringList { "openFile " + path, "openFile " + path }));
    QStringList prompts;
    for (const QJsonObject& options : bridge.calls("codexImage")) {
        EXPECT_EQ(options["id"], "codex0");
        EXPECT_EQ(options["model"], "gpt-image-1");
        prompts << options["text"].toString();
    }
    // The jobs run side by side and may reach the bridge in either order. Sorting makes the
    // comparison independent of that.
    prompts.sort();
    EXPECT_EQ(prompts, (QStringList { "Ein Leuchtturm", "Noch einer" }));
}

TEST_F(ImageJobs, GeminiGetsTheModelTheTextAndTheKeyFromTheKeychain)
{
    const QString path = picture("fuchs.png");
    bridge.answer("generate", { { QJsonValue(path) } });
    struct Case {
        const char* name;
        QString model; // empty: unset
        QString key; // empty: none stored
    };
    const Case cases[] = {
        { "defaults, no key stored", "", "" },
        { "another model, a stored key", "gemini-2.5-flash-image", "AIza-geheim-42" },
    };
    // Index of the bridge call that belongs to the current case: the first case reads generate
    // call 0, the second call 1. It moves on only at the end of the loop body.
    int call = 0;
    for (const Case& c : cases) {
        // The preference outlives a loop pass, so "unset" has to be established by removing it,
        // not by skipping the set.
        if (c.model.isEmpty())
            PanelPrefs::model.remove();
        else
            PanelPrefs::model.set(c.model);
        secret("gemini", c.key);
        // With no preference the default id is expected, gemini-3.1-flash-image; in the second
        // case it is the stored gemini-2.5-flash-image. The same id has to appear in the page's
        // detail and in the bridge call.
        const QString id = c.model.isEmpty() ? "gemini-3.1-flash-image" : c.model;
        m().imagePrompt();
        EXPECT_EQ(m().route(), "Eingabe") << c.name;
        EXPECT_EQ(m().prompt(), "Bild generieren") << c.name;
        EXPECT_EQ(m().detail(), "Nano Banana · " + id + " · API-Kosten möglich") << c.name;
        m().submit("Ein Fuchs");
        ASSERT_TRUE(jobsDone()) << c.name;
        // New jobs go to the front of the list, so first() is this case's job even though the
        // earlier one is still listed.
        EXPECT_EQ(m().jobs->first().title, "Bild generieren") << c.name;
        EXPECT_EQ(m().jobs->first().output, path) << c.name;
        ASSERT_TRUE(waitUntil([&] { return bridge.finished("generate", call); })) << c.name;
        // Comparing the whole object also catches an additional option, not just a wrong value.
        EXPECT_EQ(bridge.calls("generate").value(call),
            (QJsonObject { { "id", id }, { "text", "Ein Fuchs" }, { "key", c.key } }))
            << c.name;
        ++call;
    }
}

TEST_F(ImageJobs, AFailingScriptNeverShowsTheKey)
{
    const QString key = "AIza-sehr-geheim-9";
    secret("gemini", key);
    // The error text carries the key in its middle, as a service might echo it. The words before
    // the key must survive in the output while the key itself must not.
    bridge.answer("generate", { { QJsonValue(), "Ungültiger Schlüssel " + key + " für dieses Projekt" } });
    m().imagePrompt();
    m().submit("Ein Fuchs");
    ASSERT_TRUE(jobsDone());
    // A copy, so the checks do not depend on the job list staying unchanged.
    const Job entry = m().jobs->first();
    EXPECT_TRUE(entry.output.startsWith("Fehler\n\nUngültiger Schlüssel")) << entry.output.toStdString();
    EXPECT_FALSE(entry.output.contains(key));
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts[0].info, "Fehler · Details anzeigen");
    EXPECT_FALSE(shell.toasts[0].title.contains(key));
    // The rows of the "jobs" page take their sub line from the output, which makes them one more
    // place where the key could surface.
    m().go("jobs");
    for (const Row& row : m().rows())
        EXPECT_FALSE(row.sub.contains(key));
}

TEST_F(ImageJobs, AKeychainRefusalFailsTheJobWithoutCallingTheScript)
{
    simKeychain().setCancelReads(true);
    // The script has an answer ready, so a call made despite the refusal would give the job the
    // output "/nie" and fail the comparison below.
    bridge.answer("generate", { { QJsonValue("/nie") } });
    m().imagePrompt();
    m().submit("Ein Fuchs");
    ASSERT_TRUE(jobsDone());
    // The refusal has to stay in force until the job has ended, because the key is read as part of
    // the job.
    simKeychain().setCancelReads(false);
    EXPECT_EQ(m().jobs->first().output, "Fehler\n\nZugriff auf den Schlüsselbund abgelehnt");
    // Nothing was started at all: the key is fetched before the script is launched.
    EXPECT_FALSE(bridge.started("generate", 0));
}

} // namespace

namespace {

// The key in gnome-keyring on a private session bus: it reaches the script on its
// standard input and nowhere else.
TEST(GeminiKeychain, TheKeyGoesFromTheKeyringToTheScriptsInputOnly)
{
    TestEnv env;
    SecretServiceSession session;
    // The private session has to be up before the keychain that talks to it is installed. A
    // machine without the service fails the test with the reason instead of skipping it.
    if (!session.start())
        GTEST_FAIL() << session.problem().toStdString();
    installKeychain(std::make_unique<SecretServiceKeychain>());
    // Confirms that the real implementation is in use; with the simulated keychain the rest would
    // say nothing about the keyring.
    ASSERT_NE(dynamic_cast<SecretServiceKeychain*>(&keychain()), nullptr);
    CallLog calls;
    FeatureFakes fakes { calls };
    Model model;
    RecordingShell shell = RecordingShell::frontmost();
    shell.isActive = shell.keyWindow = false;
    setAppShell(&shell);
    FakeBridge bridge { env };
    // No picture is written at this path, so the result cannot be opened as an image.
    bridge.answer("generate", { { QJsonValue(env.path("Pictures/Delvane/kein-bild.png")) } });

    // The "ü" makes the round trip cover text outside ASCII too; the searches below therefore look
    // for the UTF-8 bytes.
    const QString key = QStringLiteral("AIza-aus-dem-Schlüsselbund-77");
    secret("gemini", key);
    model.imagePrompt();
    model.submit("Ein Fuchs");
    ASSERT_TRUE(waitUntil([&] { return !model.jobs->first().running; }, 20));
    ASSERT_TRUE(waitUntil([&] { return bridge.finished("generate", 0); }));
    EXPECT_EQ(bridge.calls("generate").value(0)["key"].toString(), key);
    // The call's recorded input holds the key, as just checked, while its command line must not.
    EXPECT_FALSE(readAll(env.path("bridge-calls/generate-0/argv.json")).contains(key.toUtf8()));

    // No file of the program's holds it: settings, history, caches.
    QDirIterator files(env.home(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The iterator includes hidden files and descends into subdirectories, since settings and
    // caches commonly live in dot folders.
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(env.path("bridge-calls/")))
            continue; // the test's own script wrote down what it was given
        EXPECT_FALSE(readAll(path).contains(key.toUtf8())) << path.toStdString();
    }
    secret("gemini", QString());
    // The shell is declared after the model and is destroyed before it. Clearing the pointer first
    // keeps the model's destruction from meeting a dead shell.
    setAppShell(nullptr);
}

} // namespace
