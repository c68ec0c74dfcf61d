// The Quarn sessions: the session list decoded from "ls --json", the display
// texts, when a change deserves a notice, sending and bringing a session forward
// through the "quarn" plug-in, and the model's refresh, all against the fake
// client.
#include "QuarnFixture.h"

#include "agents/AgentPrefs.h"
#include "base/Failure.h"
#include "platform/sim/SimWorkspace.h"
#include "plugins/Plugins.h"

#include <QJsonDocument>

#include <csignal>

namespace {

// Returns the text of the std::exception that the call throws. A call that returns normally gives
// a marker text instead, so a missing error shows up as a readable mismatch in EXPECT_EQ.
QString failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& thrown) {
        return errorText(thrown);
    }
    return QStringLiteral("(kein Fehler)");
}

// Wraps the entries in the object with a "terminals" array that Chat::parse expects, so a test
// only has to spell out the sessions.
QByteArray reply(const QJsonArray& terminals)
{
    return QJsonDocument(QJsonObject { { "terminals", terminals } }).toJson();
}

// The parent is only an address in the entry. It need not be listed, may come later in the reply
// and may even be the session itself; the parse cases rely on all three.
QJsonObject child(const QString& address, const QString& parent)
{
    return terminal(address, "idle", std::nullopt, { { "parent", parent } });
}

// How often the model told its observers of a change.
struct Announcements {
    // Counting begins here, so a test creates this after the refreshes whose announcements should
    // not count.
    explicit Announcements(Model& model)
    {
        QObject::connect(&model, &Model::changed, &model, [this] { ++count; });
    }
    int count = 0;
};

// Puts list order, indentation and child count into one comparable text per session: "c:1:1" is
// session c, one level in, with one direct child.
QStringList placed(const QList<Chat>& chats)
{
    QStringList out;
    for (const Chat& chat : chats)
        out << QStringLiteral("%1:%2:%3").arg(chat.address).arg(chat.depth).arg(chat.childCount);
    return out;
}

struct ParseCase {
    const char* name;
    QJsonArray terminals;
    QStringList expected; // address:depth:childCount
};

TEST(QuarnParse, OrderAndFilters)
{
    // In the first case each dropped entry fails one filter: "gone" is not live, "odd" has an
    // unknown agent, the fifth has no address and the last has a number as its status. In the
    // grandchildren case p counts c and h but not g, and q comes after the whole family although
    // the reply lists it before g and h. In a cycle no session is a root, so the first listed
    // starts at depth 0 and the other goes below it, each counting the other as its child.
    const ParseCase cases[] = {
        { "only live sessions of known kinds, the kind in any case",
            { terminal("a"), terminal("gone", "idle", std::nullopt, { { "state", "exited" } }),
                terminal("odd", "idle", std::nullopt, { { "agent", "vim" } }),
                terminal("big", "idle", std::nullopt, { { "agent", "Claude-Code" } }),
                QJsonObject { { "agent", "codex" }, { "status", "idle" }, { "state", "live" } },
                terminal("nostatus", "idle", std::nullopt, { { "status", 3 } }) },
            { "a:0:0", "big:0:0" } },
        { "a sub-agent of a session not listed stays in place, one level in",
            { terminal("a"), child("b", "zz"), terminal("c") }, { "a:0:0", "b:1:0", "c:0:0" } },
        { "a parent listed after its children gets them below it",
            { child("c1", "p"), terminal("x"), child("c2", "p"), terminal("p") },
            { "x:0:0", "p:0:2", "c1:1:0", "c2:1:0" } },
        { "grandchildren follow their parent, depth first",
            { terminal("p"), child("c", "p"), terminal("q"), child("g", "c"), child("h", "p") },
            { "p:0:2", "c:1:1", "g:2:0", "h:1:0", "q:0:0" } },
        { "parents in a cycle are both listed", { child("x", "y"), child("y", "x") }, { "x:0:1", "y:1:1" } },
        { "a session that is its own parent", { child("s", "s") }, { "s:0:1" } },
        { "the first of two with one address", { terminal("d"), terminal("d", "done"), terminal("e") },
            { "d:0:0", "e:0:0" } },
        { "an empty list", {}, {} },
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(placed(Chat::parse(reply(c.terminals))), c.expected) << c.name;
}

TEST(QuarnParse, Fields)
{
    // The second entry has optional fields of the wrong type: a turn that is not whole, and
    // numbers for the folder and the parent. They become empty or unset and the session stays,
    // whereas a status of the wrong type drops the session.
    const QList<Chat> chats = Chat::parse(
        reply({ terminal("big", "done", 7,
                    { { "agent", "Claude-Code" }, { "where", "Web" }, { "name", "Umbau" }, { "parent", "p" } }),
            terminal("plain", "idle", std::nullopt, { { "turn", 2.5 }, { "cwd", 4 }, { "parent", 1 } }) }));
    ASSERT_EQ(chats.size(), 2);
    // Depth 1 although p is not in the reply: naming another session as parent is enough to be
    // indented. The agent keeps its spelling even though kinds are matched in any case.
    EXPECT_EQ(
        chats[0], (Chat { "big", "Claude-Code", "/work/big", "done", 7, "Web", QStringLiteral("p"), "Umbau", 1, 0 }));
    EXPECT_EQ(chats[1], (Chat { "plain", "codex", "", "idle", std::nullopt, "", std::nullopt, "", 0, 0 }));
    // Neither status nor turn is part of the identity, so it stays the same while the session
    // moves from turn to turn.
    EXPECT_EQ(chats[0].identity(), QStringLiteral("big|Claude-Code|/work/big"));
}

TEST(QuarnParse, UnreadableReplies)
{
    // Valid JSON of the wrong shape gets one message, and text that is not JSON gets another with
    // a position counted from 1. The list holding a 7 is refused as a whole, while an object that
    // merely lacks its address is left out.
    const struct {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        { "{}", "Quarn-Daten nicht lesbar" },
        { "[]", "Quarn-Daten nicht lesbar" },
        { R"({"terminals":{}})", "Quarn-Daten nicht lesbar" },
        { R"({"terminals":[{"address":"a"},7]})", "Quarn-Daten nicht lesbar" },
        { "Quarn läuft nicht", "Quarn-Daten sind kein gültiges JSON (Zeichen 1)." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { Chat::parse(c.bytes); }), c.expected) << c.bytes.constData();
}

// A parent chain as long as the reply is placed without recursion.
TEST(QuarnParse, DeepChain)
{
    // Each session names the one before it, so the last one ends at depth 99999. One call frame
    // per level could exhaust the stack at this length.
    constexpr int length = 100000;
    QJsonArray terminals { terminal("s0") };
    for (int i = 1; i < length; ++i)
        terminals.append(child(QStringLiteral("s%1").arg(i), QStringLiteral("s%1").arg(i - 1)));
    const QList<Chat> chats = Chat::parse(reply(terminals));
    // An assertion rather than an expectation, because first() and last() below must not be called
    // on an empty list.
    ASSERT_EQ(chats.size(), length);
    EXPECT_EQ(chats.last().address, QStringLiteral("s%1").arg(length - 1));
    EXPECT_EQ(chats.last().depth, length - 1);
    // Only direct children count, not the 99999 sessions below the first.
    EXPECT_EQ(chats.first().childCount, 1);
}

TEST(QuarnChat, Texts)
{
    // The label is the first of these that is not empty: the name, the place, the last folder of
    // the path (also with a trailing slash, "/w/web/" gives "web"), the agent. A place already
    // used as the label is not repeated in the subtitle, as the second case shows.
    const struct {
        Chat chat;
        QString label, subtitle;
    } cases[] = {
        { Chat { "a", "codex", "/w/web", "idle", {}, "Web", {}, "Umbau", 0, 0 }, "Umbau", "codex · Web" },
        { Chat { "a", "codex", "/w/web", "idle", {}, "Web", {}, "", 0, 2 }, "Web", "codex · 2 direkt untergeordnet" },
        { Chat { "a", "codex", "/w/web/", "idle", {}, "", {}, "", 0, 0 }, "web", "codex" },
        { Chat { "a", "codex", "", "idle", {}, "", {}, "", 0, 0 }, "codex", "codex" },
        { Chat { "b", "claude", "/w", "idle", {}, "Tab 2", QStringLiteral("a"), "Test", 1, 0 }, "Test",
            "claude · Unteragent von a · Tab 2" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chat.label(), c.label);
        EXPECT_EQ(c.chat.subtitle(), c.subtitle);
    }
    // A status without a German text of its own is shown as it came, here "paused".
    const std::pair<QString, QString> states[] = { { "idle", "Bereit" }, { "done", "Fertig" },
        { "blocked", "Freigabe nötig" }, { "working", "Arbeitet" }, { "error", "Fehler" }, { "paused", "paused" } };
    for (const auto& [status, label] : states)
        EXPECT_EQ((Chat { "a", "codex", "", status, {}, "", {}, "", 0, 0 }).state(), label);
}

TEST(QuarnChat, Alert)
{
    // Fixes everything but status, turn and address, the values that the cases below vary.
    const auto at = [](const QString& status, std::optional<int> turn, const QString& address = "a") {
        return Chat { address, "codex", "/w", status, turn, "", {}, "", 0, 0 };
    };
    // Without an earlier state of the same address there is no notice. Otherwise a change into
    // blocked, error or done gives one, and so does going from working to idle. With the status
    // unchanged, only done with a new turn counts: 3 to 4 is a second finished answer, while
    // blocked from 1 to 2 stays quiet. From done to idle is no news even with a new turn.
    const struct {
        std::optional<Chat> old;
        Chat now;
        bool alert;
    } cases[] = {
        { std::nullopt, at("done", 1), false },
        { at("working", 1, "other"), at("done", 1), false },
        { at("working", 1), at("blocked", 1), true },
        { at("working", 1), at("error", 1), true },
        { at("working", 1), at("done", 1), true },
        { at("blocked", 1), at("blocked", 2), false },
        { at("error", 1), at("error", 2), false },
        { at("done", 3), at("done", 4), true },
        { at("done", 3), at("done", 3), false },
        { at("done", std::nullopt), at("done", 1), true },
        { at("done", std::nullopt), at("done", std::nullopt), false },
        { at("working", 1), at("idle", 1), true },
        { at("done", 1), at("idle", 2), false },
        { at("idle", 1), at("working", 2), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.now.alert(c.old), c.alert)
            << (c.old ? c.old->status.toStdString() : "none") << " -> " << c.now.status.toStdString();
}

class QuarnSessions : public QuarnTest { };

TEST_F(QuarnSessions, SendGoesOnlyToTheSameWaitingTurn)
{
    listSessions({ terminal("a", "idle", 5), terminal("w", "working", 1) });
    const QList<Chat> chats = Chat::parse(Chat::pluginChatData());
    ASSERT_EQ(chats.size(), 2);

    // A copy that still believes in turn 4 while the client lists turn 5, as if the user had
    // answered an outdated display.
    Chat earlier = chats[0];
    earlier.turn = 4;
    const QString changed = QStringLiteral("Der Chat hat sich geändert. Bitte öffne ihn erneut über /ask.");
    EXPECT_EQ(failure([&] { earlier.send("Weiter"); }), changed);
    EXPECT_EQ(failure([&] { chats[1].send("Weiter"); }), changed) << "busy";
    EXPECT_EQ(failure([&] { chats[0].send(""); }), changed) << "nothing to send";
    // All three refusals come before the client's "send" is started, so nothing reaches the
    // session.
    EXPECT_EQ(callsOf("send"), 0);

    EXPECT_EQ(
        chats[0].send("  Bitte weiter\n"), QStringLiteral("An a  ·  a gesendet. Die Antwort erscheint in Quarn."));
    // The text travels over standard input, so the recorded arguments hold only the address and
    // the flag.
    EXPECT_EQ(clientCalls().last(), QStringLiteral("send a --stdin"));
    EXPECT_EQ(readAll(quarn("sent-a")), QByteArray("  Bitte weiter\n")) << "the text as it was given";

    // The copy in chats[0] still says idle at turn 5. The refusal shows that sending compares it
    // with a fresh listing and does not rely on the copy alone.
    listSessions({ terminal("a", "working", 6) });
    EXPECT_EQ(failure([&] { chats[0].send("Noch einmal"); }), changed) << "the turn moved on";
}

TEST_F(QuarnSessions, ListingNeedsThePlugin)
{
    // The switch is checked before the client is started, hence no "ls" call below.
    plugins().toggle("quarn", false);
    EXPECT_EQ(failure([] { Chat::pluginChatData(); }), QStringLiteral("Quarn ist deaktiviert."));
    EXPECT_EQ(callsOf("ls"), 0);
}

TEST_F(QuarnSessions, FocusActivatesQuarn)
{
    // The 41 given here is what the expected "activate 41 0" refers to.
    simWorkspace().addApp({ 41, "Quarn", AgentPrefs::quarnBundleID.value(), "", false, false, true });
    listSessions({ terminal("a"), child("b", "a") });
    const QList<Chat> chats = Chat::parse(Chat::pluginChatData());
    // Drops whatever was recorded so far, so that the exact comparison below sees only what
    // focus() causes.
    simWorkspace().clearCalls();

    chats[0].focus();
    drainEvents();
    EXPECT_EQ(clientCalls().last(), QStringLiteral("focus a"));
    EXPECT_EQ(simWorkspace().calls(), QStringList { "activate 41 0" });

    // A sub-agent that cannot be focused is peeked at.
    env.write("quarn/focus-fail", "Sitzung nicht sichtbar");
    simWorkspace().clearCalls();
    chats[1].focus();
    drainEvents();
    // Focusing is tried first and the peek follows only after it failed, so the last two calls are
    // compared in order.
    EXPECT_EQ(clientCalls().mid(clientCalls().size() - 2), (QStringList { "focus b", "peek b" }));
    EXPECT_EQ(simWorkspace().calls(), QStringList { "activate 41 0" });

    simWorkspace().clearCalls();
    // Focusing still fails here. A top-level session gets no peek, so its error is reported
    // directly; for the sub-agent the error of the failed peek is the one that arrives.
    EXPECT_EQ(failure([&] { chats[0].focus(); }), QStringLiteral("Sitzung nicht sichtbar"));
    env.write("quarn/peek-fail", "Kein Blick möglich");
    EXPECT_EQ(failure([&] { chats[1].focus(); }), QStringLiteral("Kein Blick möglich"));
    // Events are drained first so that an activation still in the queue would be noticed. After a
    // failure Quarn must not come to the front.
    drainEvents();
    EXPECT_TRUE(simWorkspace().calls().isEmpty());
}

TEST_F(QuarnSessions, RefreshPublishesAndFollowsUp)
{
    listSessions({ terminal("a", "blocked", 1), child("b", "a") });
    env.write("quarn/read-a", "● Darf ich die Datei löschen?\n› \n");
    calls.listen();
    model->updateChats();
    // The listener is set as long as a refresh is running.
    EXPECT_TRUE(model->listener);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(listed(), (QStringList { "a:0:1", "b:1:0" }));
    EXPECT_TRUE(model->loadedChats);
    EXPECT_EQ(calls.take(), (QStringList { "ConversationBook.refreshAgents", "ShelfController.updateToolBadges" }));
    // The question's text comes from a look-up that runs beside the refresh, so it has to finish
    // before the items are read.
    questions().waitForLookUps();
    drainEvents();
    // Chat::alert stays quiet for a session without an earlier state, but the question is still
    // raised. Its text is the terminal read without the bullet and the empty prompt line.
    ASSERT_EQ(questions().items->size(), 1) << "a blocked session at the first listing";
    EXPECT_EQ(questions().items->at(0).text, QStringLiteral("Darf ich die Datei löschen?"));

    // The same list without news changes nothing.
    calls.listen();
    Announcements announced(*model);
    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(calls.take().isEmpty());
    EXPECT_EQ(announced.count, 0);
    // The second listing did run, so the silence above comes from comparing the lists and not from
    // a skipped refresh.
    EXPECT_EQ(callsOf("ls"), 2);
}

TEST_F(QuarnSessions, FailedRefreshKeepsTheList)
{
    listSessions({ terminal("a") });
    model->updateChats();
    ASSERT_TRUE(refreshed());
    ASSERT_EQ(listed(), QStringList { "a:0:0" });

    env.write("quarn/ls-fail", "  Quarn läuft nicht.\n");
    Announcements announced(*model);
    model->updateChats();
    ASSERT_TRUE(refreshed());
    // The client's message is stored without its surrounding white space.
    EXPECT_EQ(model->quarnError, QStringLiteral("Quarn läuft nicht."));
    EXPECT_EQ(listed(), QStringList { "a:0:0" });
    // The new error is announced once. A repeated failure with the same text adds nothing, as the
    // check after the next refresh shows.
    EXPECT_EQ(announced.count, 1);
    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(announced.count, 1) << "the same failure again";

    // Now the client succeeds but its output cannot be parsed; this failure ends up in the same
    // quarnError.
    QFile::remove(quarn("ls-fail"));
    env.write("quarn/ls.json", "kein JSON");
    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(model->quarnError.startsWith("Quarn-Daten sind kein gültiges JSON")) << model->quarnError.toStdString();

    listSessions({ terminal("a") });
    model->updateChats();
    ASSERT_TRUE(refreshed());
    // A successful refresh clears the error, even though the list is the same as before.
    EXPECT_TRUE(model->quarnError.isEmpty());
}

TEST_F(QuarnSessions, OneRefreshAtATimeAndNoneAfterTheSwitch)
{
    listSessions({ terminal("a") });
    // Keeps the first listing busy long enough for the second call and the switch to fall within
    // it.
    env.write("quarn/ls-delay", "0.5");
    model->updateChats();
    model->updateChats();
    plugins().toggle("quarn", false);
    ASSERT_TRUE(refreshed());
    // The second call waits for the first; the first may not even have started
    // its client when the switch came.
    EXPECT_LE(callsOf("ls"), 1);
    EXPECT_TRUE(model->chats().isEmpty()) << "switched off while the list was fetched";
    EXPECT_FALSE(model->loadedChats);
    // With the plug-in off, a refresh does not even start.
    model->updateChats();
    EXPECT_FALSE(model->listener);
}

TEST_F(QuarnSessions, HungClientIsEnded)
{
    // Keeps the test short; the same value appears in the expected message.
    QuarnClient::setTimeout(0.5);
    env.write("quarn/hang-ls", "");
    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(
        model->quarnError, QStringLiteral("Quarn antwortet nicht: quarnctl wurde nach 0.5 Sekunden abgebrochen."));
    const int group = QString::fromUtf8(readAll(quarn("hung-ls"))).trimmed().toInt();
    // A missing or unreadable file gives 0 from toInt(), which is no process group to wait for.
    ASSERT_GT(group, 0);
    // The whole group has to end, not just the client, and it may take a moment after the refresh
    // has finished.
    EXPECT_TRUE(waitUntil([&] { return !groupAlive(group); }, 5)) << "the client and what it started";

    // A client that was ended must not block the next refresh.
    QFile::remove(quarn("hang-ls"));
    listSessions({ terminal("a") });
    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(listed(), QStringList { "a:0:0" });
}

// A client that has answered and exited, but left a helper holding its output:
// the answer counts, at once, for the list and for a terminal read.
TEST_F(QuarnSessions, AnAnsweredClientIsNotHeldByWhatItLeftRunning)
{
    // Far shorter than the helper's 60 seconds: reading until the output is closed would run into
    // this limit and fail.
    QuarnClient::setTimeout(3);
    // The subshell in the background inherits standard output and keeps the pipe open after "exit
    // 0". Inside it, $$ is still the process ID of the script itself, and that number serves as
    // the group ID below.
    env.write(".local/bin/quarnctl",
        "#!/bin/sh\n"
        "case \"$1\" in ls) echo '{\"terminals\":[]}' ;; read) echo 'Weiter?' ;; esac\n"
        "(echo $$ > \"$HOME/quarn/helper-$1\"; exec sleep 60) &\n"
        "exit 0\n",
        true);
    EXPECT_EQ(Chat::pluginChatData(), QByteArray("{\"terminals\":[]}\n"));
    EXPECT_EQ(QuarnClient::tail({ "read", "--lines", "0", "a" }, 1000), QByteArray("Weiter?\n"));

    model->updateChats();
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(model->quarnError.isEmpty()) << model->quarnError.toStdString();
    EXPECT_TRUE(model->loadedChats);
    for (const char* call : { "ls", "read" }) {
        const int group = QString::fromUtf8(readAll(quarn(QStringLiteral("helper-") + call))).trimmed().toInt();
        // The helper may not have written its file yet, which gives 0, and kill() with 0 would hit
        // the test's own process group. Otherwise the signal ends the sleep that would outlive the
        // test.
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

// A client that prints without end is stopped at the limit.
TEST_F(QuarnSessions, EndlessListIsCut)
{
    // Every line is a valid reply, repeated without end, so the listing can only finish through
    // the size limit. With exec, yes takes the place of the shell and is itself the client process
    // to be stopped.
    env.write(".local/bin/quarnctl", "#!/bin/sh\nexec yes '{\"terminals\":[]}'\n", true);
    EXPECT_EQ(failure([] { Chat::pluginChatData(); }), QStringLiteral("Quarn liefert mehr als 16 MiB Daten."));
}

} // namespace
