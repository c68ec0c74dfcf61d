// The questions of the own dock: which text a terminal tail or a hint gives,
// which sessions get a question, and how the list follows the sessions; the
// terminal is read through the fake client.
#include "QuarnFixture.h"

#include "agents/AgentPrefs.h"
#include "dock/DockPrefs.h"

namespace {

// The turn defaults to 1, so that two chats with the same address are in the same turn unless a
// test says otherwise.
Chat chatOf(const QString& address, const QString& status, std::optional<int> turn = 1)
{
    return Chat { address, "codex", "/work/" + address, status, turn, "", {}, "", 0, 0 };
}

// Every call makes a new id, so two questions with the same session and text are still separate
// objects.
QuarnQuestion asked(const Chat& chat, const QString& text)
{
    return QuarnQuestion { QUuid::createUuid(), chat, text };
}

QStringList texts(const QuarnQuestions& list)
{
    QStringList out;
    for (const QuarnQuestion& question : list.items())
        out << question.text;
    return out;
}

// The cases show a search from the bottom up: empty prompts and hint lines are passed over, while
// a bullet line without a question, or text the user typed at the prompt, ends it with no result.
// No value means that the tail gives no question.
TEST(QuarnQuestionText, FoundInATerminalTail)
{
    // 420 letters and the question mark make 421 characters, one more than a cleaned line may
    // have.
    const QString long421 = QString(420, 'a') + "?";
    // The limits, worked out: "Frage?" and 13 further lines make 14 and it is found, with 14
    // further lines it is the fifteenth from the end and is lost; the empty piece after the last
    // line break does not count. "Frage?", its line break and 3,000 letters make 3,007 characters,
    // so the last 3,000 hold only letters. The 301 characters ending in a question mark pass the
    // limit of 420 and are cut to 220 afterwards, so the mark that made them a question is not in
    // the result.
    const struct {
        const char* name;
        QString tail;
        std::optional<QString> question;
    } cases[] = {
        { "a bullet line that asks, below it the prompt and the hint line",
            "Ich habe nachgesehen.\n• Soll ich die Tests auch anpassen?\n\n› \n? shortcuts\n",
            QStringLiteral("Soll ich die Tests auch anpassen?") },
        { "a bullet line that asks nothing ends the search", "Was nun?\n● Alles erledigt.\n› \n", std::nullopt },
        { "the user's own question", "Welche Datei?\n› Was steht in der README?\n", std::nullopt },
        { "an empty prompt is passed over", "Welche Datei?\n❯ \n", QStringLiteral("Welche Datei?") },
        { "frames and escapes go", "\x1B[1m│ Darf ich pushen? │\x1B[0m\r\n╰────╯", QStringLiteral("Darf ich pushen?") },
        { "the full-width question mark", "本当に削除しますか？", QStringLiteral("本当に削除しますか？") },
        { "line separators of every kind", QStringLiteral("Weiter?\u2028Text\u0085mehr\u000Bnoch"),
            QStringLiteral("Weiter?") },
        { "a token with an equals sign", "Ist TOKEN=abc123 richtig?", std::nullopt },
        { "a web address", "Soll ich https://example.org öffnen?", std::nullopt },
        { "three characters", "Ja?", std::nullopt },
        { "four question marks hold no letter", "Weiter?\n????", QStringLiteral("Weiter?") },
        { "too long after cleaning", long421, std::nullopt },
        { "cut to 220 characters", QString(300, 'b') + "?", QString(220, 'b') },
        { "only the last 14 lines", "Frage?\n" + QString("Zeile\n").repeated(14), std::nullopt },
        { "within the last 14 lines", "Frage?\n" + QString("Zeile\n").repeated(13), QStringLiteral("Frage?") },
        { "only the last 3,000 characters", "Frage?\n" + QString(3000, 'z'), std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuarnQuestion::question(c.tail), c.question) << c.name;
}

// Cleaning does not ask for a question mark, so "abcd" passes; that test belongs to the search.
// Four to 420 characters are allowed, as the pairs of 3 and 4 and of 420 and 421 show. Frames,
// bullets and escapes are taken off, while prompts, commands, web addresses and lines that look
// like credentials are refused whole. The word "Token" alone does no harm: it is refused when a
// colon or an equals sign follows.
TEST(QuarnQuestionText, Clean)
{
    const struct {
        QString line;
        std::optional<QString> cleaned;
    } cases[] = {
        { "  ● Soll ich weitermachen?  ", QStringLiteral("Soll ich weitermachen?") },
        { "\x1B[32m╭─ Frage ─╮\x1B[0m", QStringLiteral("Frage") },
        { "abc", std::nullopt },
        { "abcd", QStringLiteral("abcd") },
        { QString(421, 'x'), std::nullopt },
        { QString(420, 'x'), QString(420, 'x') },
        { "> zitiert", std::nullopt },
        { "$ rm -rf build", std::nullopt },
        { "/help anzeigen", std::nullopt },
        { "http ist das Protokoll", std::nullopt },
        { "You: mach das", std::nullopt },
        { "Du: mach das", std::nullopt },
        { "? for shortcuts", std::nullopt },
        { "Text mit\tTab", std::nullopt },
        { "Nutze Bearer abc", std::nullopt },
        { "Das Passwort: hunter2", std::nullopt },
        { "password = x", std::nullopt },
        { "token: 123", std::nullopt },
        { "Token = 123", std::nullopt },
        { "Schlüssel xoxb-123-456", std::nullopt },
        { "Schlüssel xapp-1-2", std::nullopt },
        { "Nimm sk-abcdefghij12", std::nullopt },
        { "Nimm sk-kurz", QStringLiteral("Nimm sk-kurz") },
        { "API_KEY=abc", std::nullopt },
        { "api key: abc", std::nullopt },
        { "Siehe http://intern", std::nullopt },
        { "Ein Token ist nötig", QStringLiteral("Ein Token ist nötig") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuarnQuestion::clean(c.line), c.cleaned) << c.line.toStdString();
}

TEST(QuarnQuestionText, FromHints)
{
    // Only kind and message vary; the hint carries no turn.
    const auto hint = [](const QString& kind, const QString& message) {
        return QuarnHint { "blocked", kind, message, std::nullopt, 1 };
    };
    // An "auth" hint gives the fixed text even though its message is a proper question.
    EXPECT_EQ(QuarnQuestion::fromHint(hint("auth", "Welche Anmeldung?")), "Anmeldung in Quarn erforderlich");
    EXPECT_EQ(QuarnQuestion::fromHint(hint("permission", "Darf ich ls ausführen?")), "Darf ich ls ausführen?");
    // "ls" is no usable text, so the fixed request for a permission stands in; the session still
    // gets a question.
    EXPECT_EQ(QuarnQuestion::fromHint(hint("permission", "ls")), "Freigabe in Quarn erforderlich");
    // The kind "question" vouches for the message, so no question mark is needed. Without a kind,
    // the same text below gives nothing and only one with a question mark counts.
    EXPECT_EQ(QuarnQuestion::fromHint(hint("question", "Bitte wähle eine Farbe")), "Bitte wähle eine Farbe");
    EXPECT_EQ(QuarnQuestion::fromHint(hint("question", QString(300, 'q'))), QString(220, 'q'));
    EXPECT_EQ(QuarnQuestion::fromHint(hint("", "Bitte wähle eine Farbe")), std::nullopt) << "the terminal is read";
    EXPECT_EQ(QuarnQuestion::fromHint(hint("", "Welche Farbe?")), "Welche Farbe?");
}

TEST(QuarnQuestionList, InsertRemoveStep)
{
    QuarnQuestions list;
    const Chat a = chatOf("a", "idle");
    list.insert(asked(a, "Erste?"));
    list.insert(asked(chatOf("b", "done"), "Zweite?"));
    // New questions go to the front, so the list is "Zweite?", "Erste?" and index 1 shows
    // "Erste?".
    list.step(1);
    ASSERT_EQ(list.index(), 1);
    const QList<QuarnQuestion> before = list.items();

    // The session went from done to idle, which does not make it a new question: the list stays
    // and the shown index does not jump back to the front.
    list.insert(asked(chatOf("b", "idle"), "Zweite?"));
    EXPECT_EQ(list.items(), before) << "the same text for the same turn";
    EXPECT_EQ(list.index(), 1);

    // "Erste?" of the same session goes and "Neue?" comes in at the front. The index returns from
    // 1 to 0, so the new question is the one shown.
    list.insert(asked(a, "Neue?"));
    EXPECT_EQ(texts(list), (QStringList { "Neue?", "Zweite?" })) << "a new text replaces the session's";
    EXPECT_EQ(list.index(), 0);

    // Steps stop at the ends and do not wrap: 0 + 5 ends at 1, the last of two, and 1 - 9 ends at
    // 0.
    list.step(5);
    EXPECT_EQ(list.index(), 1);
    list.step(-9);
    EXPECT_EQ(list.index(), 0);
    list.step(1);
    // Index 1 is shown and removed, so it would point behind the one question left and has to fall
    // back to 0.
    list.remove(list.items()[1]);
    EXPECT_EQ(texts(list), QStringList { "Neue?" });
    EXPECT_EQ(list.index(), 0) << "the shown last one went";
    list.remove(list.items()[0]);
    EXPECT_TRUE(list.items->isEmpty());
    EXPECT_EQ(list.index(), 0);
    EXPECT_FALSE(list.current());
    // With an empty list there is no last index to stop at; the index has to stay 0 and not become
    // -1 or 1.
    list.step(1);
    EXPECT_EQ(list.index(), 0);
}

TEST(QuarnQuestionList, AtMostThirty)
{
    QuarnQuestions list;
    // The numbers 0 to 30 make 31 questions, one above the limit. The newest stands in front, so
    // "Frage 0?" is the one pushed out at the end.
    for (int i = 0; i < 31; ++i)
        list.insert(asked(chatOf(QString::number(i), "idle"), QStringLiteral("Frage %1?").arg(i)));
    ASSERT_EQ(list.items->size(), 30);
    EXPECT_EQ(list.items->first().text, QStringLiteral("Frage 30?"));
    EXPECT_EQ(list.items->last().text, QStringLiteral("Frage 1?")) << "the oldest went";
}

TEST(QuarnQuestionList, Reconcile)
{
    QuarnQuestions list;
    list.insert(asked(chatOf("a", "idle"), "A?"));
    list.insert(asked(chatOf("b", "blocked"), "B?"));
    list.insert(asked(chatOf("c", "done"), "C?"));
    // The list is "C?", "B?", "A?" by now, as each insert goes to the front.
    list.step(1); // "B?"
    const QList<QuarnQuestion> before = list.items();

    // Idle and done count as one; nothing goes, nothing moves.
    list.reconcile({ chatOf("a", "done"), chatOf("b", "blocked"), chatOf("c", "idle") });
    EXPECT_EQ(list.items(), before);
    EXPECT_EQ(list.index(), 1);

    // "c" works again and "a" is in another turn: the shown one stays shown.
    list.reconcile({ chatOf("a", "done", 2), chatOf("b", "blocked"), chatOf("c", "working") });
    EXPECT_EQ(texts(list), QStringList { "B?" });
    EXPECT_EQ(list.current()->text, QStringLiteral("B?"));
    // A session that is no longer listed loses its question, so an empty session list empties this
    // one.
    list.reconcile({});
    EXPECT_FALSE(list.current());
}

// Runs the look-ups from end to end: a test writes "read-" plus the address as the terminal's
// text, hands over a new and an old session list, and reads the resulting questions.
class QuarnQuestionLookUps : public QuarnTest {
protected:
    // The new session list as a refresh would hand it over.
    void refresh(const QList<Chat>& chats, const QList<Chat>& old, const QuarnHints& hints = {})
    {
        // The model's list is set before the update because a result is checked against it when
        // applied; a session that is missing or has moved on there gets no question.
        model->chats = chats;
        questions().update(*model, chats, old, hints, dock);
        // Waiting ends the look-ups, and only the drained events then apply their results. With
        // either step left out, the list could still be the old one.
        questions().waitForLookUps();
        drainEvents();
    }
};

TEST_F(QuarnQuestionLookUps, WhoGetsAQuestion)
{
    env.write("quarn/read-b", "• Soll ich fortfahren?\n› \n");
    env.write("quarn/read-i", "• Noch etwas?\n");
    env.write("quarn/read-d", "Fertig.\n");
    const Chat blocked = chatOf("b", "blocked");
    // There is no old list, as at the start. "i" has a question in its terminal too, but an idle
    // session asks only after a change from an earlier state.
    refresh({ blocked, chatOf("i", "idle"), chatOf("d", "done") }, {});
    EXPECT_EQ(texts(questions()), QStringList { "Soll ich fortfahren?" }) << "at the dock's start only the blocked";
    EXPECT_EQ(calls.take().count("ShelfController.updateQuestionLayout"), 1);

    // Still blocked in the same turn: no new look-up.
    const int reads = callsOf("read");
    // The old and the new list agree for both sessions, so nothing is read again; "d" is simply
    // left out.
    refresh({ blocked, chatOf("i", "idle") }, { blocked, chatOf("i", "idle") });
    EXPECT_EQ(callsOf("read"), reads);

    // Idle after working asks; a new turn of the blocked session asks again,
    // a blocked session without a question in its terminal waits for input.
    env.write("quarn/read-b", "Ich arbeite.\n");
    const Chat blocked2 = chatOf("b", "blocked", 2);
    // Two reasons for a look-up at once: "b" went from turn 1 to 2 while blocked, "i" from working
    // to idle. The old question of "b" belongs to turn 1 and goes. Its terminal now asks nothing,
    // so the fixed text stands in, as a blocked session needs the user in any case.
    refresh({ blocked2, chatOf("i", "idle") }, { blocked, chatOf("i", "working") });
    EXPECT_EQ(texts(questions()), (QStringList { "Noch etwas?", "Quarn wartet auf deine Eingabe" }));
    EXPECT_TRUE(clientCalls().contains("read --lines 0 b"));

    // A done session without a question in its terminal gets none.
    refresh({ blocked2, chatOf("i", "idle"), chatOf("d", "done", 2) },
        { blocked2, chatOf("i", "idle"), chatOf("d", "done") });
    EXPECT_EQ(questions().items->size(), 2);
    // A ticket left over here would mean a look-up that ended without being cleared away.
    EXPECT_TRUE(questions().tickets().isEmpty());
}

TEST_F(QuarnQuestionLookUps, HintsComeFirstAndTheNewestShows)
{
    const Chat a = chatOf("a", "idle");
    const Chat b = chatOf("b", "blocked");
    // Both sessions change state and both hints are for turn 1, the turn chatOf gives, so the
    // texts come from the hints. "a" has the higher last number, 9 against 4, and stands in front.
    refresh({ a, b }, { chatOf("a", "working"), chatOf("b", "working") },
        { { "a", QuarnHint { "done", "question", "Welche Farbe?", 1, 9 } },
            { "b", QuarnHint { "blocked", "auth", "", 1, 4 } } });
    EXPECT_EQ(texts(questions()), (QStringList { "Welche Farbe?", "Anmeldung in Quarn erforderlich" }));
    EXPECT_EQ(callsOf("read"), 0) << "the hints had the texts";

    // A hint of another turn does not count: the terminal is read.
    env.write("quarn/read-c", "Darf ich?\n");
    // The hint names turn 7 while "c" is in turn 1, so "Alte Frage?" is passed over in favour of
    // the terminal's text.
    refresh({ a, b, chatOf("c", "idle") }, { a, b, chatOf("c", "working") },
        { { "c", QuarnHint { "idle", "question", "Alte Frage?", 7, 10 } } });
    EXPECT_EQ(questions().current()->text, QStringLiteral("Darf ich?"));
}

// A second look-up for a session overtakes the first: only the newer applies.
TEST_F(QuarnQuestionLookUps, SupersededLookUpIsDropped)
{
    const Chat a = chatOf("a", "idle");
    model->chats = { a };
    questions().update(
        *model, { a }, { chatOf("a", "working") }, { { "a", QuarnHint { "idle", "question", "Alt?", 1, 1 } } }, dock);
    // No events are drained between the two updates, so the first result cannot have been applied
    // when the second look-up starts.
    questions().update(
        *model, { a }, { chatOf("a", "working") }, { { "a", QuarnHint { "idle", "question", "Neu?", 1, 2 } } }, dock);
    questions().waitForLookUps();
    drainEvents();
    EXPECT_EQ(texts(questions()), QStringList { "Neu?" });

    // A look-up whose session moved on meanwhile is dropped too.
    const Chat b = chatOf("b", "done");
    model->chats = { a, b };
    questions().update(*model, { a, b }, { a, chatOf("b", "working") },
        { { "b", QuarnHint { "done", "question", "Weiter?", 1, 3 } } }, dock);
    // The session changes after the look-up has started but before its result is applied: the
    // result is for turn 1, the model now has "b" working in turn 2.
    model->chats = { a, chatOf("b", "working", 2) };
    questions().waitForLookUps();
    drainEvents();
    EXPECT_EQ(texts(questions()), QStringList { "Neu?" });

    // And so is one that a reset overtook.
    questions().update(*model, { a, b }, { a, chatOf("b", "working") },
        { { "b", QuarnHint { "done", "question", "Weiter?", 1, 4 } } }, dock);
    // The reset empties the list and also makes the running look-up void. Without the second part
    // "Weiter?" would appear after the drain.
    questions().reset();
    questions().waitForLookUps();
    drainEvents();
    EXPECT_TRUE(questions().items->isEmpty());
}

// Each condition is closed alone and opened again before the next, so a failure points at one
// gate.
TEST_F(QuarnQuestionLookUps, Gate)
{
    env.write("quarn/read-b", "Weiter?\n");
    const Chat b = chatOf("b", "blocked");
    const struct {
        const char* name;
        std::function<void()> close, open;
    } gates[] = {
        { "mute", [] { AgentPrefs::mute.set(true); }, [] { AgentPrefs::mute.set(false); } },
        { "dock notices off", [] { DockPrefs::dockNoticesOff.set(true); },
            [] { DockPrefs::dockNoticesOff.set(false); } },
        { "dock widgets off", [] { DockPrefs::dockWidgetsOff.set(true); },
            [] { DockPrefs::dockWidgetsOff.set(false); } },
        { "own dock off", [this] { dock.active = false; }, [this] { dock.active = true; } },
        { "screens asleep", [this] { model->screenAsleep = true; }, [this] { model->screenAsleep = false; } },
    };
    for (const auto& gate : gates) {
        gate.close();
        // The old list is empty each time, so the blocked session would be looked up in every
        // round if the gate let it through.
        refresh({ b }, {});
        EXPECT_TRUE(questions().items->isEmpty()) << gate.name;
        gate.open();
    }
    // A closed gate stops the look-up before the client is called, not just the display of its
    // result.
    EXPECT_EQ(callsOf("read"), 0);
    // The same refresh with all gates open gives the question, which shows that the empty lists
    // above were due to the gates and not to the set-up.
    refresh({ b }, {});
    EXPECT_EQ(texts(questions()), QStringList { "Weiter?" });
}

// The questions switched off while a look-up runs: its result is not shown.
TEST_F(QuarnQuestionLookUps, GateCheckedAgainWhenApplied)
{
    env.write("quarn/read-b", "Weiter?\n");
    const Chat b = chatOf("b", "blocked");
    model->chats = { b };
    // The update meets an open gate and starts the look-up; mute is set only afterwards, so the
    // check on applying has to drop the result.
    questions().update(*model, { b }, {}, {}, dock);
    AgentPrefs::mute.set(true);
    questions().waitForLookUps();
    drainEvents();
    EXPECT_TRUE(questions().items->isEmpty());
}

TEST_F(QuarnQuestionLookUps, HungReadIsEnded)
{
    // Half a second keeps the test short; the fixture's destructor takes the limit away again.
    QuarnClient::setTimeout(0.5);
    env.write("quarn/hang-read", "");
    refresh({ chatOf("b", "blocked") }, {});
    // A read that was cut off counts like a terminal without a question: the blocked session still
    // gets the fixed text.
    EXPECT_EQ(texts(questions()), QStringList { "Quarn wartet auf deine Eingabe" });
    const int group = QString::fromUtf8(readAll(quarn("hung-read"))).trimmed().toInt();
    // toInt gives 0 for a missing file or one without a number, and 0 is no group of the fake that
    // could be waited for.
    ASSERT_GT(group, 0);
    // The whole process group has to end, not just the client itself, so that a child it started
    // does not live on.
    EXPECT_TRUE(waitUntil([&] { return !groupAlive(group); }, 5));
}

// Only the end of a long terminal is kept, and a character the cut splits is replaced.
TEST_F(QuarnQuestionLookUps, LongTerminalTail)
{
    // 2 << 20 is 2,097,152 bytes, which puts "Alte Frage?" far before the part that is kept.
    QByteArray text = "Alte Frage?\n" + QByteArray(2 << 20, 'x') + "\n";
    // Each "ä" takes two bytes in UTF-8, so this row is 40,000 bytes long and a cut inside it can
    // fall between the two halves of one character. The question after it has to come out whole
    // all the same.
    text += QByteArray("ä").repeated(20000) + "\nWohin damit?\n";
    env.write("quarn/read-b", text);
    refresh({ chatOf("b", "blocked") }, {});
    EXPECT_EQ(texts(questions()), QStringList { "Wohin damit?" });
}

} // namespace
