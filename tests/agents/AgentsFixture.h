#pragma once

#include "agents/AgentPrefs.h"
#include "agents/ConversationBook.h"
#include "base/Record.h"
#include "panel/Model.h"
#include "support/Fakes.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <ostream>

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Whether a process of the group is still running (a zombie that nobody has
// reaped yet counts as gone: it runs nothing any more).
bool groupAlive(int group);
// The process group of a running process, or -1.
int groupOf(int pid);
// Whether a process runs (a zombie does not).
bool processRuns(int pid);

// A book on a fresh home with the settings and the clock of TestEnv, and a model
// (with the fakes of the feature services) that supplies the chat profiles.
class AgentsTest : public ::testing::Test {
protected:
    AgentsTest()
    {
        model = std::make_unique<Model>();
        model->profiles = { codexProfile(), claudeProfile() };
    }
    ~AgentsTest() override
    {
        book.reset();
        model.reset();
    }

    static Record codexProfile() { return Record { "Codex · Standard", "", "codex0", "/codex-home", std::nullopt }; }
    static Record claudeProfile()
    {
        return Record { "Claude · Standard", "", "claude0", "/claude-home", std::nullopt };
    }
    static Record ollamaProfile() { return Record { "Ollama · lokal", "127.0.0.1", "ollama", "", std::nullopt }; }

    Conversation& conversation() { return *book->current(); }
    // Opens a conversation of the profile with the draft and sends it.
    void ask(const Record& profile, const QString& draft, bool fresh = true)
    {
        book->select(profile, fresh);
        book->setDraft(draft);
        book->send(*model);
    }
    // Runs the event loop until the selected conversation's request has ended.
    bool settled(double seconds = 15)
    {
        return waitUntil([this] { return book->current() && !book->current()->run; }, seconds);
    }

    TestEnv env;
    CallLog calls;
    FeatureFakes fakes { calls };
    std::unique_ptr<Model> model;
    std::unique_ptr<ConversationBook> book = std::make_unique<ConversationBook>();
};

// A "dialog" script of the test's own in a resource folder of its own: it saves
// the request it was given and prints the lines of "dialog-scenario.json" in the
// home folder, as they stand (so that they can be anything but JSON too).
class FakeDialog {
public:
    explicit FakeDialog(const TestEnv& env);
    ~FakeDialog();
    FakeDialog(const FakeDialog&) = delete;
    FakeDialog& operator=(const FakeDialog&) = delete;

    // Lines to print, each ended by a line feed; `tail` follows without one. With
    // `hold`, the script stays until it is ended. With `holder`, it leaves a
    // process behind that keeps its output open for a minute, and exits.
    void script(const QStringList& lines, const QByteArray& tail = {}, bool hold = false, bool holder = false);
    bool started() const { return QFile::exists(env_.path("dialog-request.json")); }
    QJsonObject request() const { return readObject(env_.path("dialog-request.json")); }
    int starts() const;

private:
    const TestEnv& env_;
    QByteArray oldResources_;
};

// Fake command-line agents on the search path of the chat runner: they save their
// arguments, environment and standard input to "<name>-call.json" in the home
// folder and act out "<name>-scenario.json".
void installFakeAgent(const TestEnv& env, const QString& name);
struct AgentScenario {
    QStringList lines; // printed one per line
    int exit = 0;
    bool hold = false; // stay after the lines until ended
    bool ignoreTerm = false; // and take no notice of SIGTERM
    bool grandchild = false; // start a "sleep" in the same process group first
};
void writeScenario(const TestEnv& env, const QString& name, const AgentScenario& scenario);
