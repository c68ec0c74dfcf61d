// Terminal conversations and the agent-terminal pages against Quarn's client: a
// fake quarnctl of ours in ~/.local/bin, reached through the real "quarn" module
// and plug-in runner for "read", "send" and "focus", and directly for "ls".
#include "AgentsFixture.h"
#include "FakeBridge.h"
#include "base/LaunchOptions.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Calls and reads take their numbers by creating a directory, which fails if it exists, so clients
// running at the same time get different ones. Files in ~/quarn steer the answers: an error file
// makes its command fail with that text, and a hold file keeps one numbered read waiting until it
// is deleted. A text for one numbered read goes before the text shared by all reads of that
// address. The done marker follows the output, and send appends its standard input to a file per
// address.
const QByteArray fakeClient = R"(#!/usr/bin/env node
const fs = require("node:fs");
const home = process.env.HOME;
const args = process.argv.slice(2);
const log = home + "/quarnctl-calls";
fs.mkdirSync(log, { recursive: true });
const numbered = (prefix) => {
  for (let n = 0; ; ++n) {
    try { fs.mkdirSync(`${log}/${prefix}${n}`); return n; } catch {}
  }
};
const n = numbered("call-");
const input = args.includes("--stdin") ? fs.readFileSync(0, "utf8") : "";
fs.writeFileSync(`${log}/call-${n}/call.json`, JSON.stringify({ args, input }));
const file = (name) => `${home}/quarn/${name}`;
const failIf = (name) => {
  if (fs.existsSync(file(name))) {
    process.stderr.write(fs.readFileSync(file(name), "utf8"));
    process.exit(1);
  }
};
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
const command = args[0];
if (command === "ls") {
  failIf("ls-error");
  process.stdout.write(fs.readFileSync(file("ls.json")));
} else if (command === "read") {
  const address = args[args.length - 1];
  const k = numbered(`read-${address}-`);
  while (fs.existsSync(file(`hold-read-${address}-${k}`))) pause(20);
  failIf("read-error");
  const own = file(`read-${address}-${k}.txt`);
  const shared = file(`read-${address}.txt`);
  process.stdout.write(fs.existsSync(own) ? fs.readFileSync(own) : fs.existsSync(shared) ? fs.readFileSync(shared) : "");
  fs.writeFileSync(`${log}/read-${address}-${k}/done`, "");
} else if (command === "send") {
  failIf("send-error");
  fs.appendFileSync(file(`sent-${args[1]}`), input);
} else if (command === "focus") {
  failIf("focus-error");
} else if (command !== "peek") {
  process.stderr.write("unbekannter Befehl");
  process.exit(2);
}
)";

// Sets up a model with Quarn switched on and two idle sessions, q1 and q2. Tests steer the client
// through files under env and wait for its traces there, since its calls run in processes of their
// own.
class Terminals : public AgentsTest {
protected:
    Terminals()
    {
        // The shell is a member, so it is already built when the constructor body runs.
        setAppShell(&shell);
        env.write(".local/bin/quarnctl", fakeClient, true);
        QDir().mkpath(env.path("quarn"));
        quarn(true);
        sessions({ session("q1"), session("q2") });
        model->conversations->owner = model.get();
    }
    ~Terminals() override
    {
        // The condition stays false on purpose: this is a way to run the event loop for a fixed
        // time, used throughout these tests.
        waitUntil([] { return false; }, 0.2); // reads still under way end here
        // Registry, launch options and shell are global. They are reset here so that nothing
        // carries over to the next test, above all not the pointer to the shell member that is
        // about to be destroyed.
        clearGlobalRegistry();
        setLaunchOptions(std::nullopt);
        setAppShell(nullptr);
    }

    Model& m() { return *model; }
    ConversationBook& book() { return *model->conversations; }
    // Needs a selected conversation. It is looked up on each call, so it follows the selection
    // when a test switches sessions.
    Conversation& shown() { return *book().current(); }

    // Clears the registry in both cases, so switching on twice leaves a single entry and switching
    // off leaves no plug-in at all.
    static void quarn(bool on)
    {
        clearGlobalRegistry();
        if (!on)
            return;
        // The module from the source tree, not a copy, so a change to the commands it passes to
        // the client shows up in these tests.
        QFile module(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/quarn.delvane/main.mjs"));
        module.open(QIODevice::ReadOnly);
        PluginInfo info;
        info.api = 1;
        info.id = QStringLiteral("quarn");
        info.name = QStringLiteral("Quarn");
        info.commands = { QStringLiteral("agents") };
        info.source = module.readAll();
        editRegistry([&](Plugins::Tables& tables) { tables.active.insert(info.id, info); });
    }
    // The status and the turn are what the tests vary to make a session look changed; the address,
    // agent and folder stay the same for one session.
    static Chat session(const QString& address, const QString& status = "idle", std::optional<int> turn = 3)
    {
        Chat chat;
        chat.address = address;
        chat.agent = "codex";
        chat.cwd = "/work/" + address;
        chat.status = status;
        chat.turn = turn;
        return chat;
    }
    // What Quarn lists, and the same list in the model.
    void sessions(const QList<Chat>& list)
    {
        QJsonArray terminals;
        for (const Chat& chat : list) {
            QJsonObject item { { "address", chat.address }, { "agent", chat.agent }, { "cwd", chat.cwd },
                { "status", chat.status }, { "state", "live" } };
            // A session without a turn is listed without the key, not with a zero.
            if (chat.turn)
                item["turn"] = *chat.turn;
            terminals.append(item);
        }
        env.write("quarn/ls.json", QJsonDocument(QJsonObject { { "terminals", terminals } }).toJson());
        // Listing and model have to agree; tests that need a session to vanish or change replace
        // both through this method.
        m().chats = list;
    }
    // The client's calls so far with their first argument.
    QList<QJsonObject> clientCalls(const QString& command) const
    {
        QList<QJsonObject> list;
        // Counts up to the first number without a call.json. A client that has its number but has
        // not yet written its file ends the count, so this is meant for moments when the calls in
        // question are done.
        for (int n = 0; QFile::exists(env.path(QStringLiteral("quarnctl-calls/call-%1/call.json").arg(n))); ++n) {
            const QJsonObject call = readObject(env.path(QStringLiteral("quarnctl-calls/call-%1/call.json").arg(n)));
            if (call["args"].toArray().first().toString() == command)
                list.append(call);
        }
        return list;
    }
    bool readStarted(const QString& address, int k) const
    {
        // The directory exists as soon as the client has taken its number, thus also while a hold
        // file keeps the read waiting.
        return QFileInfo(env.path(QStringLiteral("quarnctl-calls/read-%1-%2").arg(address).arg(k))).isDir();
    }
    bool readDone(const QString& address, int k) const
    {
        // Written after the output, so a read that failed or is still held has no such file.
        return QFile::exists(env.path(QStringLiteral("quarnctl-calls/read-%1-%2/done").arg(address).arg(k)));
    }
    // Waits for the read with that number and the main thread's share of it.
    bool settledRead(const QString& address, int k)
    {
        if (!waitUntil([&] { return readDone(address, k); }, 20))
            return false;
        // The marker shows that the client is done, not that its answer has reached the
        // conversation. The extra 0.3 s let the main thread apply it.
        waitUntil([] { return false; }, 0.3);
        return true;
    }
    // Leaves the panel visible with the conversation shown, the state in which a changed session
    // is read again.
    void openOnPage(const Chat& chat)
    {
        m().reset(QString(), true, std::nullopt);
        m().openAgent(chat);
        shell.visible = true;
    }

    RecordingShell shell = RecordingShell::frontmost();
};

TEST_F(Terminals, ASessionHasOneConversationThatShowsTheEndOfItsTerminal)
{
    // 8,000 characters in all. Cutting to the last 5,500 removes exactly the 2,500 "a", so one
    // character too many would show up as an "a".
    env.write("quarn/read-q1.txt", QByteArray(2500, 'a') + QByteArray(5500, 'z'));
    m().openAgent(session("q1"));
    const QUuid first = *book().selected;
    EXPECT_EQ(shown().title, "q1  ·  q1");
    EXPECT_EQ(shown().profile, "q1");
    EXPECT_EQ(shown().provider, "quarn");
    EXPECT_EQ(shown().agentID, session("q1").identity());
    ASSERT_TRUE(settledRead("q1", 0));
    EXPECT_EQ(shown().terminal, QString(5500, 'z')) << "the last 5,500 characters";

    m().openAgent(session("q2"));
    EXPECT_NE(*book().selected, first);
    // Status and turn differ from the first call. The identity does not depend on them, so the
    // existing conversation is selected instead of a third one being added.
    m().openAgent(session("q1", "working", 4));
    EXPECT_EQ(*book().selected, first) << "the same session, whatever its status";
    EXPECT_EQ(book().list.size(), 2);
}

TEST_F(Terminals, TheSelfCheckAndThePreviewOpenWithoutReading)
{
    for (const char* argument : { "--unit-test", "--preview" }) {
        LaunchOptions options;
        // Exactly one of the two options is set in each round, so each has to suppress the read by
        // itself.
        options.unitTest = QString(argument) == "--unit-test";
        options.preview = !options.unitTest;
        setLaunchOptions(options);
        book().attach(session("q1"));
        EXPECT_TRUE(book().current()->agentID) << argument;
    }
    // That no read happens can be shown only by giving one the time to start.
    waitUntil([] { return false; }, 0.5);
    EXPECT_TRUE(clientCalls("read").isEmpty());
}

TEST_F(Terminals, OnlyTheNewestReadIsApplied)
{
    env.write("quarn/hold-read-q1-0", "");
    env.write("quarn/read-q1-0.txt", "alt");
    env.write("quarn/read-q1-1.txt", "neu");
    m().openAgent(session("q1")); // read 0, held
    ASSERT_TRUE(waitUntil([&] { return readStarted("q1", 0); }, 20));
    // Starts while read 0 is still held, so the two answers come back in reverse order.
    book().read(session("q1"), shown().id); // read 1
    ASSERT_TRUE(settledRead("q1", 1));
    EXPECT_EQ(shown().terminal, "neu");
    QFile::remove(env.path("quarn/hold-read-q1-0"));
    ASSERT_TRUE(settledRead("q1", 0));
    EXPECT_EQ(shown().terminal, "neu") << "the older answer arrived last and is dropped";
}

TEST_F(Terminals, ReadFailuresBecomeTheStatusLine)
{
    struct Case {
        const char* name;
        // Runs after the conversation is attached and before the read, so the failure meets a
        // session that was there a moment ago.
        std::function<void()> arrange;
        QString detail;
    };
    // A read first asks for the listing, which is where a vanished session or a failing client is
    // noticed, and then for the text. A failing client's error text is shown as it is.
    const Case cases[] = {
        { "the session has ended", [this] { sessions({ session("q2") }); }, "Sitzung nicht mehr aktiv" },
        { "the listing fails", [this] { env.write("quarn/ls-error", "Quarn läuft nicht."); }, "Quarn läuft nicht." },
        { "the read fails", [this] { env.write("quarn/read-error", "Terminal gesperrt"); }, "Terminal gesperrt" },
    };
    LaunchOptions quiet;
    quiet.unitTest = true; // attach without its own read
    setLaunchOptions(quiet);
    for (const Case& c : cases) {
        // Undoes what the previous case arranged. The emptied list makes attach create a new
        // conversation, whose detail cannot still hold the last message.
        QFile::remove(env.path("quarn/ls-error"));
        QFile::remove(env.path("quarn/read-error"));
        sessions({ session("q1"), session("q2") });
        book().list.clear();
        book().attach(session("q1"));
        c.arrange();
        book().read(session("q1"), shown().id);
        // Waits for the text itself, because a read that ends at the listing leaves no numbered
        // read to wait for.
        ASSERT_TRUE(waitUntil([&] { return shown().detail == c.detail; }, 20))
            << c.name << ": " << shown().detail.toStdString();
    }
}

TEST_F(Terminals, SwitchingQuarnOffDropsAReadUnderWay)
{
    env.write("quarn/hold-read-q1-0", "");
    env.write("quarn/read-q1.txt", "Text");
    book().attach(session("q1"));
    const QUuid id = shown().id;
    ASSERT_TRUE(waitUntil([&] { return readStarted("q1", 0); }, 20));
    // The read is already in the client's hands, so its answer arrives after the switch and has to
    // be thrown away.
    quarn(false);
    QFile::remove(env.path("quarn/hold-read-q1-0"));
    ASSERT_TRUE(settledRead("q1", 0));
    // Searches by id instead of using shown(), as the conversation need not be selected or even
    // present any more. If it is there, it has neither text nor an error.
    for (const Conversation& c : book().list)
        if (c.id == id) {
            EXPECT_TRUE(c.terminal.isEmpty());
            EXPECT_TRUE(c.detail.isEmpty());
        }
}

TEST_F(Terminals, TheShownConversationIsReadAgainOnlyWhenItsSessionChanged)
{
    sessions({ session("q1", "working") });
    openOnPage(session("q1", "working"));
    ASSERT_TRUE(settledRead("q1", 0));
    // The snapshot joins the status label and the turn. A change in either part makes a new string
    // and thereby a new read.
    EXPECT_EQ(book().snapshots.value(session("q1").identity()), "Arbeitet3");

    struct Step {
        const char* name;
        bool visible;
        const char* route;
        Chat chat;
        // Counted from the start of the test, including the one made by opening.
        int reads; // reads of q1 after the step
    };
    // The first two steps already report idle, but on a hidden panel or another page the change is
    // not used up: the snapshot stays "Arbeitet3", and the third step still reads. From there it
    // goes to "Bereit3", stays the same for one step, and then becomes "Bereit4" and "Bereit-1",
    // where -1 stands for no turn.
    const Step steps[] = {
        { "panel hidden", false, "Chat", session("q1", "idle"), 1 },
        { "another page", true, "jobs", session("q1", "idle"), 1 },
        { "status changed", true, "Chat", session("q1", "idle"), 2 },
        { "same status and turn", true, "Chat", session("q1", "idle"), 2 },
        { "a new turn", true, "Chat", session("q1", "idle", 4), 3 },
        { "no turn at all", true, "Chat", session("q1", "idle", std::nullopt), 4 },
    };
    for (const Step& s : steps) {
        shell.visible = s.visible;
        if (m().route() != s.route)
            m().route = QString::fromUtf8(s.route);
        sessions({ s.chat });
        book().refreshAgents({ s.chat });
        // Read numbers start at 0, so the second read is number 1. Where a step adds no read, this
        // marker exists already and the wait just leaves time for an unwanted one.
        if (s.reads > 1)
            ASSERT_TRUE(settledRead("q1", s.reads - 1)) << s.name;
        else
            waitUntil([] { return false; }, 0.3);
        EXPECT_EQ(clientCalls("read").size(), s.reads) << s.name;
    }
    EXPECT_EQ(book().snapshots.value(session("q1").identity()), "Bereit-1");
}

TEST_F(Terminals, SendingTypesIntoAWaitingSessionAndReadsItAgain)
{
    env.write("quarn/read-q1.txt", "› Hallo\n• Hallo zurück");
    openOnPage(session("q1"));
    ASSERT_TRUE(settledRead("q1", 0));

    // Not ready: working, not listed, or Quarn off.
    const std::function<void()> notReady[] = {
        [this] { sessions({ session("q1", "working") }); },
        [this] { sessions({ session("q2") }); },
        [] { quarn(false); },
    };
    // Each refusal has to leave the draft as typed and start no run. Plug-in and sessions are put
    // back after each round so the next one fails for its own reason.
    for (const auto& arrange : notReady) {
        arrange();
        book().setDraft("  Hallo  ");
        book().send(m());
        EXPECT_EQ(shown().detail, "Agent ist nicht bereit.");
        EXPECT_EQ(shown().draft, "  Hallo  ");
        EXPECT_FALSE(shown().run);
        quarn(true);
        sessions({ session("q1"), session("q2") });
    }

    env.write("quarn/send-error", "Sitzung gesperrt");
    // Sends the draft that the refusals left in place; it is not set again here or for the sending
    // that succeeds.
    book().send(m());
    ASSERT_TRUE(waitUntil([&] { return !shown().run; }, 20));
    EXPECT_EQ(shown().detail, "Sitzung gesperrt");
    EXPECT_EQ(shown().draft, "  Hallo  ");
    // The question becomes a line after the client has accepted it, so a failed sending leaves
    // none.
    EXPECT_TRUE(shown().lines.isEmpty());

    QFile::remove(env.path("quarn/send-error"));
    book().send(m());
    // Set before send returns, while the client is still at work; the result arrives through the
    // event loop.
    EXPECT_TRUE(shown().run);
    ASSERT_TRUE(waitUntil([&] { return !shown().run; }, 20));
    EXPECT_EQ(shown().detail, "Gesendet · Antwort im Terminal");
    EXPECT_TRUE(shown().draft.isEmpty());
    ASSERT_EQ(shown().lines.size(), 1);
    EXPECT_TRUE(shown().lines[0].me);
    EXPECT_EQ(shown().lines[0].text, "Hallo");
    EXPECT_EQ(readAll(env.path("quarn/sent-q1")), "Hallo") << "on the client's standard input";
    // Opening the page made read 0, so the one after sending is number 1.
    ASSERT_TRUE(settledRead("q1", 1)) << "the terminal is read again";
}

TEST_F(Terminals, SwitchingQuarnOffRemovesTheTerminalConversations)
{
    book().list.clear();
    // Chat and terminal conversations alternate, which shows that removal picks by kind and keeps
    // the order of the rest.
    book().select(codexProfile(), true);
    const QUuid cli = *book().selected;
    book().attach(session("q1"));
    book().select(claudeProfile(), true);
    const QUuid claude = *book().selected;
    book().attach(session("q2"));
    ASSERT_EQ(book().list.size(), 4);
    quarn(false);
    m().switchPlugin = [](const std::optional<QString>&, bool) {};
    m().reloadPlugins(QStringLiteral("quarn"), false);
    ASSERT_EQ(book().list.size(), 2);
    EXPECT_EQ(book().list[0].id, cli);
    EXPECT_EQ(book().list[1].id, claude);
    // The selected one was q2, which is removed, so the selection has to move on.
    EXPECT_EQ(book().selected, claude) << "the last one remaining";
    EXPECT_TRUE(book().snapshots.isEmpty());
}

// --- the agent-terminal pages ---

TEST_F(Terminals, SessionRowsShowTheTreeOfSubAgents)
{
    // The icon depends on the place in the tree: a session with children gets the stack, a child
    // the arrow and its depth as level, and one without either the bubble.
    Chat parent = session("p");
    parent.childCount = 1;
    Chat child = session("c");
    child.parent = "p";
    child.depth = 1;
    m().chats = { parent, child, session("solo") };
    m().go("agents");
    const QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].icon, "square.stack.3d.up");
    EXPECT_EQ(rows[1].icon, "arrow.turn.down.right");
    EXPECT_EQ(rows[1].level, 1);
    EXPECT_EQ(rows[2].icon, "bubble.left");
    EXPECT_EQ(rows[2].title, "solo  ·  solo");
    EXPECT_EQ(rows[2].agentID, session("solo").identity());
    EXPECT_EQ(rows[2].tag, "Bereit");
}

TEST_F(Terminals, ChoosingASessionWithAndWithoutASkill)
{
    // The path matters later, because it is written into the text that is sent to the session.
    const Entry skill { "Release", env.path("skills/release/SKILL.md"), "release" };
    sessions({ session("q1"), session("q2", "working") });

    m().chat(session("q2", "working"));
    EXPECT_EQ(m().route(), "Chat") << "without a skill: the terminal conversation, whatever the status";
    EXPECT_EQ(shown().agentID, session("q2").identity());

    // A working session cannot take input, so with a skill chosen it is brought to the front in
    // Quarn instead, and the panel is ordered out.
    m().activeSkill = skill;
    m().chat(session("q2", "working"));
    ASSERT_TRUE(waitUntil([&] { return shell.calls.contains("orderOut"); }, 20)) << "brought forward in Quarn";
    // value(0) gives an empty object when there was no such call, which fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(clientCalls("focus").value(0)["args"].toArray().last().toString(), "q2");
    EXPECT_EQ(m().route(), "Chat");

    // Set again so that the second choice does not depend on what the first one did with the
    // skill.
    m().activeSkill = skill;
    m().chat(session("q1"));
    // An idle session with a skill leads to the input page, where the request is typed before
    // anything is sent.
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "q1  ·  q1");
    EXPECT_EQ(m().detail(), "codex · Quarn · Release");
    EXPECT_EQ(m().currentChat, session("q1"));
    ASSERT_TRUE(m().submit);
    shell.isActive = shell.keyWindow = false;
    m().submit("Bitte vorbereiten");
    // The job is in the list as soon as submit returns, since first() is read at once, and it runs
    // until the client has answered.
    ASSERT_TRUE(waitUntil([&] { return !m().jobs->first().running; }, 20));
    EXPECT_EQ(m().jobs->first().title, "Quarn · q1  ·  q1");
    EXPECT_EQ(readAll(env.path("quarn/sent-q1")),
        "Verwende den lokalen Skill unter " + skill.path.toUtf8() + ". Bitte vorbereiten");
    EXPECT_FALSE(m().jobs->first().output.startsWith("Fehler")) << m().jobs->first().output.toStdString();
}

TEST_F(Terminals, FocusFailuresShowInTheNoticeLine)
{
    env.write("quarn/focus-error", "Quarn ist nicht geöffnet.");
    m().focusChat(session("q1"));
    ASSERT_TRUE(waitUntil([&] { return !m().notice().isEmpty(); }, 20));
    EXPECT_EQ(m().notice(), "Quarn ist nicht geöffnet.");
    // The panel stays when bringing Quarn forward fails, otherwise the notice would vanish with
    // it.
    EXPECT_FALSE(shell.calls.contains("orderOut"));
}

TEST_F(Terminals, ThePreviewShowsTheEndOfTheTerminalOfTheSameSession)
{
    struct Case {
        const char* name;
        QByteArray terminal;
        QList<Chat> listed;
        QString preview;
    };
    const Case cases[] = {
        { "a long terminal", QByteArray(1000, 'a') + QByteArray(6000, 'b'), { session("q1") }, QString(6000, 'b') },
        { "an empty terminal", "", { session("q1") }, "Terminal ist leer" },
        { "the session has ended", "x", { session("q2") }, "Chat wurde beendet." },
    };
    for (const Case& c : cases) {
        env.write("quarn/read-q1.txt", c.terminal);
        sessions(c.listed);
        m().reset("Eingabe", true, std::nullopt);
        m().readChat(session("q1"));
        // Set before readChat returns. The wait below ends on whatever replaces it, so a wrong
        // text fails the comparison at once instead of running into the timeout.
        EXPECT_EQ(m().preview(), "Lade Terminalansicht …") << c.name;
        ASSERT_TRUE(waitUntil([&] { return m().preview() != "Lade Terminalansicht …"; }, 20)) << c.name;
        EXPECT_EQ(m().preview(), c.preview) << c.name;
    }

    // Leaving the page while the preview loads leaves the next page's preview empty.
    sessions({ session("q1") });
    // Numbers start at 0, so the count of reads so far is the number of the next one. It is
    // counted rather than fixed because a session that has ended may not get as far as a read.
    const int next = int(clientCalls("read").size());
    env.write(QStringLiteral("quarn/hold-read-q1-%1").arg(next), "");
    m().readChat(session("q1"));
    // Leaves the page while the client is still held, so the answer released by the next line
    // belongs to a page that is gone.
    m().reset("jobs", true, std::nullopt);
    QFile::remove(env.path(QStringLiteral("quarn/hold-read-q1-%1").arg(next)));
    ASSERT_TRUE(settledRead("q1", next));
    EXPECT_TRUE(m().preview().isEmpty());
}

} // namespace
