/*
 * Drives chat requests through a scripted dialog process and checks what is left in the
 * conversation: the question and answer lines, the detail text, the draft, the thread and the run.
 * A process case hands its output lines to the fake dialog first, then asks, and waits for the
 * request to settle before it looks at the result. Others stop or refuse a request and check that
 * no process was launched or survives. The ReplyStream tests at the end need no process: they feed
 * bytes together with a time in seconds and collect the updates that come out.
 */
#include "AgentsFixture.h"

#include "agents/internal/ChatRunner.h"
#include "panel/Bridge.h"

#include <QJsonArray>
#include <QThread>

namespace {

// The chat runner against a dialog script of the test's own, which prints exactly
// the lines each case names.
class Runner : public AgentsTest {
protected:
    FakeDialog dialog { env };

    // Looked up anew on each call, because the lines grow while a reply streams in. The
    // conversation must have a line; when no answer line is left, this is the question.
    const Line& answer() { return conversation().lines.last(); }
};

// Runs one whole request per case. The counts of one or two lines hold because each ask starts
// from a conversation without earlier lines.
TEST_F(Runner, ReplyLines)
{
    struct Case {
        const char* name;
        QStringList lines;
        QString answer; // the answer line; empty: none is left
        QString detail;
        // A failed request puts the question back into the draft, so it can be sent again; a
        // finished one leaves the draft empty.
        bool draftBack;
    };
    const QString noAnswer = QStringLiteral("Keine Antwort. CLI, Modell und Anmeldung prüfen.");
    // Deltas add up ("Hal" + "lo" = "Hallo") and a done text replaces their sum. An error ends the
    // request, so the later "spät" is not taken. One value that is no string voids its whole line:
    // otherwise "nie" would turn up as the detail. With delta and done in the same line, done
    // decides.
    const Case cases[] = {
        { "deltas then done", { R"({"delta":"Hal"})", R"({"delta":"lo"})", R"({"done":"Hallo"})" }, "Hallo", "",
            false },
        { "done replaces the deltas", { R"({"delta":"Entwurf"})", R"({"done":"Endgültig"})" }, "Endgültig", "", false },
        { "no done", { R"({"delta":"halb"})", R"({"delta":"e Antwort"})" }, "halbe Antwort", noAnswer, true },
        { "error after deltas", { R"({"delta":"a"})", R"({"error":"Modell unbekannt"})", R"({"done":"spät"})" }, "a",
            "Modell unbekannt", true },
        { "a number value is ignored",
            { R"({"delta":"A"})", R"({"delta":5,"error":"nie"})", R"({"done":"A","n":1})", R"({"done":"A!"})" }, "A!",
            "", false },
        { "an array is no reply", { R"(["error"])", R"({"done":"ok"})" }, "ok", "", false },
        { "nothing at all", {}, "", noAnswer, true },
        { "several keys in one line", { R"({"delta":"x","done":"y"})" }, "y", "", false },
    };
    for (const Case& c : cases) {
        dialog.script(c.lines);
        ask(codexProfile(), QStringLiteral("  Frage\n"));
        // Stops the whole test on a timeout, since the next case would otherwise start while this
        // request is still running.
        ASSERT_TRUE(settled()) << c.name;
        EXPECT_EQ(conversation().detail, QString::fromUtf8(c.detail.toUtf8())) << c.name;
        const QString expected = c.answer;
        // With neither delta nor done there is nothing to show, so the line kept for the answer is
        // taken out again and the question remains alone.
        if (expected.isEmpty()) {
            ASSERT_EQ(conversation().lines.size(), 1) << c.name << ": the empty answer line goes";
        } else {
            ASSERT_EQ(conversation().lines.size(), 2) << c.name;
            EXPECT_EQ(answer().text, expected) << c.name;
            EXPECT_FALSE(answer().me);
        }
        EXPECT_EQ(conversation().lines.first().text, QStringLiteral("Frage")) << c.name << ": trimmed, and it stays";
        // The draft comes back exactly as typed, blanks and line feed included, although the
        // question line was trimmed.
        EXPECT_EQ(conversation().draft, c.draftBack ? QStringLiteral("  Frage\n") : QString()) << c.name;
    }
}

// Unlike an array, which is skipped, text that does not parse ends the request. The delta before
// it stays as the answer and the done after it is not applied.
TEST_F(Runner, ALineThatIsNoJsonEndsTheRequest)
{
    dialog.script({ R"({"delta":"a"})", "kein json", R"({"done":"b"})" });
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(conversation().detail.startsWith(QStringLiteral("Antwort nicht lesbar: ")));
    EXPECT_EQ(answer().text, QStringLiteral("a"));
}

// The thread id arrives in a reply line, is kept in the conversation and goes out with the next
// request.
TEST_F(Runner, TheThreadGoesBackWithTheNextRequest)
{
    dialog.script({ R"({"thread":"th-1"})", R"({"done":"eins"})" });
    ask(codexProfile(), QStringLiteral("Erste"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().thread, QStringLiteral("th-1"));
    EXPECT_FALSE(dialog.request().contains("thread"));

    dialog.script({ R"({"done":"zwei"})" });
    // Sent by hand rather than through ask, because the second question has to go into the same
    // conversation to find its thread.
    book->setDraft(QStringLiteral("Zweite"));
    book->send(*model);
    ASSERT_TRUE(settled());
    const QJsonObject request = dialog.request();
    EXPECT_EQ(request["thread"].toString(), QStringLiteral("th-1"));
    EXPECT_EQ(request["provider"].toString(), QStringLiteral("codex"));
    EXPECT_EQ(request["home"].toString(), QStringLiteral("/codex-home"));
    // A missing key also reads as an empty string, so this check and the one on the history accept
    // both forms.
    EXPECT_EQ(request["model"].toString(), QString());
    EXPECT_EQ(request["text"].toString(), QStringLiteral("Zweite"));
    EXPECT_EQ(request["history"].toString(), QString()) << "Codex keeps its own thread";
    // Two questions and two answers.
    EXPECT_EQ(conversation().lines.size(), 4);
}

TEST_F(Runner, HistoryOfTheLastTwelveLines)
{
    dialog.script({ R"({"done":"ok"})" });
    // Starts a new conversation, so that the lines appended below are its entire past.
    book->select(claudeProfile(), true);
    for (int i = 1; i <= 20; ++i)
        conversation().lines.append(
            Line { QUuid::createUuid(), i % 2 == 1, QStringLiteral("L%1").arg(i, 2, 10, QChar('0')) });
    book->setDraft(QStringLiteral("Neu"));
    book->send(*model);
    ASSERT_TRUE(settled());
    QStringList expected;
    // The window is L09 to L20, twelve lines, with the odd ones from the user. The new question is
    // not part of it: if "Neu" counted, the window would begin at L10.
    for (int i = 9; i <= 20; ++i)
        expected << (i % 2 == 1 ? QStringLiteral("Nutzer: ") : QStringLiteral("Assistent: "))
                + QStringLiteral("L%1").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(dialog.request()["history"].toString(), expected.join('\n'));
}

// The text is 20,000 letters of two UTF-16 units each, so 40,000 units even before the speaker's
// name, which is more than the history keeps.
TEST_F(Runner, TheHistoryIsCutToItsLastCharacters)
{
    // Accents as combining marks: a cut by code units would split a character.
    const QString accented = QStringLiteral("e\u0301");
    QString long_;
    for (int i = 0; i < 20000; ++i)
        long_ += accented;
    const QString transcript = ChatRunner::transcript({ Line { QUuid::createUuid(), true, long_ } });
    const QString history = ChatRunner::history(QStringLiteral("claude"), transcript);
    // 36,000 units are 18,000 whole letters. Starting with a complete "e" plus accent shows that
    // the cut fell between two letters and that the speaker's name at the front went with the
    // rest.
    EXPECT_EQ(history.size(), 36000);
    EXPECT_TRUE(history.startsWith(accented));
    EXPECT_EQ(ChatRunner::history(QStringLiteral("codex"), transcript), QString());
}

// The limit applies to the trimmed text in UTF-8 bytes. The accepted draft has 65,539 bytes with
// its surrounding blanks and 65,536 without them.
TEST_F(Runner, DraftLimitAtTheByte)
{
    dialog.script({ R"({"done":"ok"})" });
    const QString refused = QStringLiteral("Frage eingeben · maximal 64 KB");
    // "ü" is two bytes of UTF-8: 32,768 of them are exactly 65,536 bytes.
    ask(codexProfile(), QStringLiteral(" \n") + QString(32768, QChar(0xfc)) + QStringLiteral("\n"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(dialog.request()["text"].toString().toUtf8().size(), 65536);

    // One byte over the limit, and a draft that is empty once trimmed. Both get the same message
    // and stay in the draft unchanged.
    for (const QString& draft : { QString(65537, QLatin1Char('a')), QStringLiteral(" \n\t ") }) {
        const int before = dialog.starts();
        ask(codexProfile(), draft);
        EXPECT_EQ(conversation().detail, refused);
        EXPECT_FALSE(conversation().run);
        EXPECT_TRUE(book->children.isEmpty());
        EXPECT_EQ(conversation().draft, draft);
        // A launch would come from a queued event, so the queue is emptied before the starts are
        // compared.
        drainEvents();
        EXPECT_EQ(dialog.starts(), before);
    }
}

TEST_F(Runner, WhatStopsARequestBeforeItStarts)
{
    // A profile that is no longer offered.
    model->profiles = { claudeProfile() };
    ask(codexProfile(), QStringLiteral("Frage"));
    EXPECT_EQ(conversation().detail, QStringLiteral("Profil nicht verfügbar. Profil neu wählen."));
    // Ollama needs no profile.
    dialog.script({ R"({"done":"lokal"})" });
    // The profile list still holds just the Claude profile here, so this request passes without
    // being listed.
    ask(ollamaProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer().text, QStringLiteral("lokal"));

    // No Node.js where it is looked for.
    model->profiles = { codexProfile() };
    // An empty list means no place to look, while nullopt brings back the normal paths. They are
    // restored before the checks, so the refusal has to happen within ask itself.
    setSystemNodePaths(QStringList {});
    ask(codexProfile(), QStringLiteral("Frage"));
    setSystemNodePaths(std::nullopt);
    EXPECT_EQ(conversation().detail, QStringLiteral("Node.js 20 oder neuer benötigt."));
    EXPECT_FALSE(conversation().run);
}

TEST_F(Runner, StopBeforeTheLaunchLaunchesNothing)
{
    dialog.script({ R"({"done":"nie"})" });
    ask(codexProfile(), QStringLiteral("Frage"));
    // The run is set as soon as ask returns, but the process is launched later from the event
    // loop. Stopping in between has to cancel that pending launch.
    EXPECT_TRUE(conversation().run);
    book->stop();
    EXPECT_EQ(conversation().detail, QStringLiteral("Gestoppt"));
    EXPECT_TRUE(book->children.isEmpty());
    // The sleep does not run the event loop; the drain after it does. Together they give a launch
    // that was not cancelled the chance to show up.
    QThread::msleep(300);
    drainEvents();
    EXPECT_FALSE(dialog.started());
    EXPECT_EQ(conversation().detail, QStringLiteral("Gestoppt"));
    EXPECT_TRUE(conversation().lines.isEmpty()) << "no question line: nothing was started";
    EXPECT_EQ(conversation().draft, QStringLiteral("Frage"));
}

TEST_F(Runner, StopAfterSomeDeltasKeepsThePartialAnswer)
{
    // The script stays alive after its single delta, so the request is still open when stop is
    // called.
    dialog.script({ R"({"delta":"Teil"})" }, {}, true);
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(waitUntil([&] { return conversation().lines.size() == 2 && answer().text == "Teil"; }));
    // An own reference keeps the child usable for waitServed below, whether or not stop removes it
    // from the list.
    const std::shared_ptr<ChatChild> child = book->children.first();
    // The child's pid doubles as the id of its process group, which is how the processes it
    // started are found as well.
    const int group = child->pid();
    ASSERT_TRUE(groupAlive(group));
    book->stop();
    EXPECT_EQ(conversation().detail, QStringLiteral("Gestoppt"));
    // The conversation reads "Gestoppt" at once, whereas the processes get up to five seconds to
    // end.
    EXPECT_TRUE(waitUntil([&] { return !groupAlive(group); }, 5));
    EXPECT_TRUE(child->waitServed(ChatChild::steadyNow() + 5));
    drainEvents();
    EXPECT_EQ(conversation().detail, QStringLiteral("Gestoppt")) << "nothing later changes the conversation";
    EXPECT_EQ(answer().text, QStringLiteral("Teil"));
    EXPECT_FALSE(conversation().run);
}

// A script that has answered and exited but left a process holding its output:
// the request ends with the script, and what it left is ended with its group.
TEST_F(Runner, AnAnsweredScriptIsNotHeldByWhatItLeftRunning)
{
    dialog.script({ R"({"delta":"Fer"})", R"({"done":"Fertig"})" }, {}, false, true);
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(settled()) << "the request waited for the process the script left";
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(answer().text, QStringLiteral("Fertig"));
    const int holder = QString::fromUtf8(readAll(env.path("dialog-holder"))).toInt();
    // A missing or unreadable pid file gives 0, which must not be taken for a process that has
    // already ended.
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(holder); }, 10)) << "the holder is still there";
}

TEST_F(Runner, TwoConversationsAtOnce)
{
    dialog.script({ R"({"delta":"erste"})" }, {}, true);
    ask(codexProfile(), QStringLiteral("A"));
    const QUuid first = conversation().id;
    // The first script has to be running before the next call to script replaces it, or both
    // conversations could get the second answer.
    ASSERT_TRUE(waitUntil([&] { return dialog.starts() == 1; }));
    dialog.script({ R"({"done":"zweite"})" });
    ask(claudeProfile(), QStringLiteral("B"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer().text, QStringLiteral("zweite"));
    // Replies go to the conversation that asked, not to the one on screen: the first still runs
    // and receives its own delta.
    book->setSelected(first);
    EXPECT_TRUE(conversation().run);
    ASSERT_TRUE(waitUntil([&] { return answer().text == "erste"; }));
    book->stop();
}

TEST_F(Runner, OutputLimits)
{
    struct Case {
        const char* name;
        QStringList lines;
        // Bytes written after the lines. The runs of "x" contain no line feed, so they stay in the
        // buffer as an unfinished line and count against its limit.
        QByteArray tail;
        QString detail;
    };
    const QString tooLarge = QStringLiteral("Zu große Antwort");
    const QString delta = QStringLiteral(R"({"delta":"%1"})");
    const QString done = QStringLiteral(R"({"done":"%1"})");
    const QString noAnswer = QStringLiteral("Keine Antwort. CLI, Modell und Anmeldung prüfen.");
    // Each limit is tried exactly and one byte beyond. Deltas count by their sum: 1,000,000 +
    // 1,000,000 passes and ends with the ordinary complaint about a missing done, while 1,000,000
    // + 1,000,001 is too large.
    const Case cases[] = {
        { "unconsumed output at the limit", { R"({"done":"ok"})" }, QByteArray(ChatRunner::bufferLimit, 'x'), "" },
        { "one byte over", { R"({"done":"ok"})" }, QByteArray(ChatRunner::bufferLimit + 1, 'x'), tooLarge },
        { "deltas at the limit", { delta.arg(QString(1000000, 'a')), delta.arg(QString(1000000, 'b')) }, {}, noAnswer },
        { "deltas one byte over", { delta.arg(QString(1000000, 'a')), delta.arg(QString(1000001, 'b')) }, {},
            tooLarge },
        { "done at the limit", { done.arg(QString(2000000, 'a')) }, {}, "" },
        { "done one byte over", { done.arg(QString(2000001, 'a')) }, {}, tooLarge },
    };
    for (const Case& c : cases) {
        dialog.script(c.lines, c.tail);
        ask(codexProfile(), QStringLiteral("Frage"));
        ASSERT_TRUE(settled(30)) << c.name;
        EXPECT_EQ(conversation().detail, c.detail) << c.name;
    }
}

TEST_F(Runner, ShutdownSavesAndEndsTheRunningProcesses)
{
    // The archive read below depends on this setting.
    AgentPrefs::rememberConversations.set(true);
    dialog.script({ R"({"delta":"läuft"})" }, {}, true);
    ask(codexProfile(), QStringLiteral("Frage"));
    ASSERT_TRUE(waitUntil([&] { return conversation().lines.size() == 2 && !answer().text.isEmpty(); }));
    const int group = book->children.first()->pid();
    book->shutdown();
    // Checked without waiting: the group must be gone by the time shutdown returns.
    EXPECT_FALSE(groupAlive(group));
    const QJsonArray saved = QJsonDocument::fromJson(readAll(ConversationBook::archive())).array();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject()["lines"].toArray().last().toObject()["text"].toString(), QStringLiteral("läuft"));
    // The partial answer is saved, but not the run, whose process no longer exists.
    EXPECT_FALSE(saved[0].toObject().contains("run"));
}

// The rate of answer updates, on a clock the test moves.
TEST(ReplyStreamTest, OneUpdatePerIntervalWhileDeltasStream)
{
    ReplyStream stream;
    QList<ReplyStream::Update> out;
    double now = 100;
    int published = 0;
    std::optional<double> last;
    // 200 steps of 0.01 s, one letter each. With an update every eighth step that makes 200 / 8 =
    // 25.
    for (int i = 0; i < 200; ++i) {
        now += 0.01;
        // The stream appends to the list, so it is emptied to see what this one step produced.
        out.clear();
        ASSERT_TRUE(stream.feed(R"({"delta":"x"})"
                                "\n",
            now, out));
        if (!out.isEmpty()) {
            ASSERT_EQ(out.size(), 1);
            if (last) {
                EXPECT_GT(now - *last, ChatRunner::publishInterval) << i;
            }
            last = now;
            ++published;
            // An update carries the whole answer so far, not just the newest delta, so skipping
            // some of them loses no text.
            EXPECT_EQ(out.last().answer.size(), i + 1);
        }
    }
    EXPECT_EQ(published, 25) << "the first at once, then one per 0.08 s of 0.01 s steps";

    // "thread" and "done" are never held back.
    out.clear();
    stream.feed(R"({"thread":"t"})"
                "\n",
        now + 0.001, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].thread, QStringLiteral("t"));
    out.clear();
    stream.feed(R"({"done":"fertig"})"
                "\n",
        now + 0.002, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].answer, QStringLiteral("fertig"));
    EXPECT_FALSE(stream.end(out));
}

TEST(ReplyStreamTest, WhatTheIntervalHeldBackIsShownAtTheEnd)
{
    ReplyStream stream;
    QList<ReplyStream::Update> out;
    // Both lines arrive at the same moment: "a" goes out at once and "b" has to wait for the
    // interval.
    stream.feed("{\"delta\":\"a\"}\n{\"delta\":\"b\"}\n", 1.0, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].answer, QStringLiteral("a"));
    out.clear();
    // Ending without a done returns the error text, yet still publishes what was held back, so the
    // partial answer is complete.
    EXPECT_EQ(stream.end(out), QStringLiteral("Keine Antwort. CLI, Modell und Anmeldung prüfen."));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].answer, QStringLiteral("ab"));
}

TEST(ReplyStreamTest, LinesAcrossChunks)
{
    ReplyStream stream;
    QList<ReplyStream::Update> out;
    const QByteArray text = "{\"delta\":\"Grüße \"}\n{\"done\":\"Grüße 😀\"}\nRest ohne Zeilenende";
    // Single bytes split "ü" and the emoji in the middle, so decoding has to wait for the whole
    // line. The time moves a full second per byte, which keeps the interval from holding anything
    // back.
    for (qsizetype i = 0; i < text.size(); ++i)
        ASSERT_TRUE(stream.feed(QByteArrayView(text).sliced(i, 1), 1.0 + i, out));
    EXPECT_EQ(out.last().answer, QStringLiteral("Grüße 😀"));
    EXPECT_FALSE(stream.end(out)) << "bytes after the last line feed are ignored";
}

} // namespace

namespace {

TEST(ReplyStreamTest, AHeldAnswerIsDueAfterTheInterval)
{
    ReplyStream stream;
    QList<ReplyStream::Update> out;
    stream.feed("{\"delta\":\"a\"}\n", 1.0, out);
    stream.feed("{\"delta\":\"b\"}\n", 1.01, out);
    ASSERT_EQ(out.size(), 1);
    ASSERT_TRUE(stream.due());
    // Counted from the last published update at 1.0, not from the delta at 1.01 that is waiting.
    EXPECT_DOUBLE_EQ(*stream.due(), 1.0 + ChatRunner::publishInterval);
    // Too early at 1.05, so nothing is added; at 1.08 the interval is over and "ab" goes out,
    // after which nothing is due.
    stream.flush(1.05, out);
    EXPECT_EQ(out.size(), 1);
    stream.flush(1.08, out);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[1].answer, QStringLiteral("ab"));
    EXPECT_FALSE(stream.due());
}

} // namespace
