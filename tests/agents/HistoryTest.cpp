/*
 * Checks how the book of conversations is saved to its file, read back at a launch and protected
 * when either fails. Most tests fill a book through add(), save it, and then look at the file's
 * bytes or let relaunch() read them into a second book. The last tests call the encoder and
 * decoder directly, without a book. What they hold to throughout is that a file which cannot be
 * read is refused as a whole and kept aside, and that a failed save leaves the former file as it
 * was.
 */
#include "AgentsFixture.h"

#include "agents/api/Chat.h"
#include "agents/internal/HistoryFile.h"
#include "support/PrivateTmpfs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class History : public AgentsTest {
protected:
    // Saving and reading both depend on this setting, so it is on before a test begins; the tests
    // about the switched-off state turn it off themselves.
    History() { AgentPrefs::rememberConversations.set(true); }

    // The same file that the env.write() calls below name by its path relative to the test's
    // folder.
    const QString file = ConversationBook::archive();

    // Makes a new conversation, even where the profile already has one, and selects it. Its lines
    // alternate, beginning with the user's. Use the returned reference before the next add(): the
    // list grows then and may move its elements.
    Conversation& add(const QString& title, int lines = 0)
    {
        book->select(Record { title, "", "codex0", "/h", std::nullopt }, true);
        for (int i = 0; i < lines; ++i)
            conversation().lines.append(Line { QUuid::createUuid(), i % 2 == 0, QStringLiteral("Zeile %1").arg(i) });
        return conversation();
    }
    // Bytes that are not a JSON array give an empty one, so a damaged file fails the size checks.
    QJsonArray written() const { return QJsonDocument::fromJson(readAll(file)).array(); }
    // The permission bits alone, without the file type, or -1 when the path cannot be examined.
    static int mode(const QString& path)
    {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }
    // A book of this run that reads the file as a new launch would.
    std::unique_ptr<ConversationBook> relaunch() const
    {
        auto next = std::make_unique<ConversationBook>();
        next->restore();
        return next;
    }
};

TEST_F(History, KeepsTheNewestCliConversationsAndTheirLastLines)
{
    // Of these 30, numbers 6 to 29 must remain. The last has 100 lines, of which 40 to 99 must
    // remain. The fields set in the loop are partly kept (thread, draft) and partly of this run
    // alone (detail, terminal, attachment, run).
    for (int i = 0; i < 30; ++i) {
        Conversation& c = add(QStringLiteral("Gespräch %1").arg(i), i == 29 ? 100 : 2);
        c.thread = QStringLiteral("t%1").arg(i);
        c.model = QStringLiteral("m");
        c.draft = QStringLiteral("Entwurf %1").arg(i);
        c.detail = QStringLiteral("Fehler");
        c.terminal = QStringLiteral("Terminal");
        c.attachment = QUrl::fromLocalFile(env.path("a.txt"));
        c.run = QUuid::createUuid();
    }
    // Two attached sessions, newer than all the others. They must neither be written nor take a
    // place: if they counted among the 24, the first title kept would be number 8 instead of 6.
    for (const char* address : { "q1", "q2" }) {
        Chat session;
        session.address = QString::fromLatin1(address);
        session.agent = QStringLiteral("codex");
        book->attach(session);
    }
    book->save();

    const QJsonArray array = written();
    ASSERT_EQ(array.size(), 24);
    for (int i = 0; i < 24; ++i) {
        const QJsonObject object = array[i].toObject();
        EXPECT_EQ(object["title"].toString(), QStringLiteral("Gespräch %1").arg(i + 6));
        EXPECT_EQ(object["draft"].toString(), QStringLiteral("Entwurf %1").arg(i + 6));
        EXPECT_EQ(object["thread"].toString(), QStringLiteral("t%1").arg(i + 6));
        // toString() gives an empty string for a missing key too, so this holds whether the text
        // was emptied or left out.
        EXPECT_EQ(object["detail"].toString(), QString());
        EXPECT_EQ(object["terminal"].toString(), QString());
        EXPECT_FALSE(object.contains("attachment"));
        EXPECT_FALSE(object.contains("run"));
        EXPECT_FALSE(object.contains("agentID"));
        EXPECT_NE(object["provider"].toString(), QStringLiteral("quarn"));
    }
    const QJsonArray lines = array[23].toObject()["lines"].toArray();
    ASSERT_EQ(lines.size(), 60);
    EXPECT_EQ(lines.first().toObject()["text"].toString(), QStringLiteral("Zeile 40"));
    EXPECT_EQ(lines.last().toObject()["text"].toString(), QStringLiteral("Zeile 99"));

    // Identities in the standard form with capitals, as the file is read elsewhere too.
    const QRegularExpression upper(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(upper.match(array[0].toObject()["id"].toString()).hasMatch());
    EXPECT_TRUE(upper.match(array[0].toObject()["terminalTicket"].toString()).hasMatch());
    EXPECT_TRUE(upper.match(lines[0].toObject()["id"].toString()).hasMatch());
    EXPECT_FALSE(readAll(file).contains('\n')) << "compact, one line";

    // The file can be read and written by its owner alone, and its folder opened by nobody else.
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(QFileInfo(file).absolutePath()), 0700);
}

TEST_F(History, RoundTripSelectsTheNewest)
{
    Conversation& first = add(QStringLiteral("Erstes"), 3);
    first.thread = QStringLiteral("thread-1");
    // Quotes, backslashes and control characters need escapes in JSON. The emoji is a surrogate
    // pair in a QString, and the last letter carries a combining accent that must not be merged
    // with it.
    first.lines[1].text = QStringLiteral("Zeichen \" \\ / \n \t \x01 ü 😀 e\u0301");
    Conversation& second = add(QStringLiteral("Zweites"), 1);
    second.model = QStringLiteral("gpt-5");
    // Compared with what kept() leaves, not with the book's own list, since a save drops some of
    // the fields.
    const QList<Conversation> expected = HistoryFile::kept(book->list);
    book->save();

    const auto next = relaunch();
    EXPECT_EQ(next->list, expected);
    // The index is empty without a selection, so this guards the current() that is read next.
    ASSERT_TRUE(next->index());
    EXPECT_EQ(next->current()->title, QStringLiteral("Zweites"));
}

TEST_F(History, AnEmptyBookWritesAnEmptyArray)
{
    book->save();
    // Two bytes, not a missing file: the next launch reads a valid list without entries.
    EXPECT_EQ(readAll(file), QByteArray("[]"));
    EXPECT_TRUE(relaunch()->list.isEmpty());
}

TEST_F(History, SwitchedOffNothingIsReadOrWritten)
{
    add(QStringLiteral("Gespräch"), 2);
    book->save();
    const QByteArray before = readAll(file);
    // The contents alone would not show a second write of the same bytes; the time of the last
    // change does.
    const QDateTime stamp = QFileInfo(file).lastModified();

    AgentPrefs::rememberConversations.set(false);
    EXPECT_TRUE(relaunch()->list.isEmpty()) << "not read at launch";
    add(QStringLiteral("Neu"), 1);
    book->save();
    book->setDraft(QStringLiteral("Entwurf"));
    EXPECT_FALSE(book->saveTask.active()) << "no deferred save is even scheduled";
    // Goes past the one second that a draft change otherwise waits before it is saved.
    env.clock().advance(2);
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), stamp);
    EXPECT_FALSE(QFile::exists(file + ".bad"));
}

TEST_F(History, WriteLimitAtTheByte)
{
    Conversation& c = add(QStringLiteral("Groß"));
    book->save();
    // The size with an empty draft. Each "a" adds one byte to the JSON, so the draft can be
    // measured to land on the limit: were the limit 1000 and the base 300, 700 letters would fill
    // it.
    const qsizetype base = readAll(file).size();

    c.draft = QString(HistoryFile::writeLimit - base, QLatin1Char('a'));
    book->save();
    EXPECT_EQ(readAll(file).size(), HistoryFile::writeLimit);
    EXPECT_EQ(conversation().detail, QString());

    const QByteArray kept = readAll(file);
    // One byte over the limit. The save is refused before the file is touched, and the reason
    // appears on the selected conversation.
    conversation().draft += QLatin1Char('a');
    book->save();
    EXPECT_EQ(conversation().detail,
        QStringLiteral("Verlauf konnte nicht gespeichert werden. Verlauf zu groß. Alte Gespräche löschen."));
    EXPECT_EQ(readAll(file), kept) << "the old file stays as it was";
}

TEST_F(History, ReadLimitAtTheByte)
{
    // A valid file padded with blanks to the size under test.
    add(QStringLiteral("Gespräch"), 1);
    const QByteArray bytes = HistoryFile::encode(HistoryFile::kept(book->list));
    book->list.clear();
    for (const qint64 size : { HistoryFile::readLimit, HistoryFile::readLimit + 1 }) {
        // Blanks after the closing bracket are valid JSON, so the two files differ in size alone:
        // the one at the limit gives its conversation, the one a byte larger gives none.
        QByteArray padded = bytes;
        padded.append(QByteArray(size - bytes.size(), ' '));
        env.write(QStringLiteral(".local/share/Delvane/Conversations.json"), padded);
        EXPECT_EQ(relaunch()->list.size(), size <= HistoryFile::readLimit ? 1 : 0) << size;
    }
}

TEST_F(History, ABrokenFileIsKeptAsideBeforeTheNextSave)
{
    // Three ways to be unreadable: no JSON at all, an entry with keys missing, and an entry
    // complete in its keys whose id is no UUID.
    const QList<QByteArray> broken {
        "{nicht json",
        R"([{"id":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F","profile":"codex0"}])", // keys missing
        R"([{"id":"x","profile":"","homePath":"","provider":"","title":"","model":"","draft":"","lines":[],
            "detail":"","terminal":"","terminalTicket":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F"}])", // no UUID
    };
    for (int round = 0; round < broken.size(); ++round) {
        env.write(QStringLiteral(".local/share/Delvane/Conversations.json"), broken[round]);
        // A new book each round, as after a launch, which finds the broken file and starts out
        // empty.
        book = relaunch();
        EXPECT_TRUE(book->list.isEmpty());
        add(QStringLiteral("Neu"), 1);
        book->save();
        // The first copy has no number and the second is numbered 2: the rounds give ".bad",
        // ".bad.2" and ".bad.3". The copies of earlier rounds stay, so a free name has to be found
        // each time.
        const QString aside = round == 0 ? file + ".bad" : file + QStringLiteral(".bad.%1").arg(round + 1);
        EXPECT_EQ(readAll(aside), broken[round]) << "never written over: " << round;
        EXPECT_EQ(written().size(), 1);
    }
}

TEST_F(History, NineCopiesAsideAlreadyStopNoSave)
{
    // The names ".bad" and ".bad.2" to ".bad.9" are taken. Each file holds its own number, so that
    // an overwritten one could be told.
    for (int n = 1; n <= 9; ++n)
        env.write(
            QStringLiteral(".local/share/Delvane/Conversations.json.bad") + (n == 1 ? "" : "." + QString::number(n)),
            QByteArray::number(n));
    env.write(QStringLiteral(".local/share/Delvane/Conversations.json"), "{kaputt");
    book = relaunch();
    add(QStringLiteral("Neu"), 1);
    book->save();
    // An empty detail means that the save reported no failure.
    EXPECT_EQ(conversation().detail, QString());
    EXPECT_EQ(written().size(), 1);
    EXPECT_EQ(readAll(file + ".bad.10"), QByteArray("{kaputt"));
    EXPECT_EQ(readAll(file + ".bad.9"), QByteArray("9"));
}

// Switching the history off removes the file with every copy kept of it, also
// those numbered past nine, and nothing of the user's beside it.
TEST_F(History, RemovingTakesEveryCopyAndOnlyThose)
{
    const QString folder = QStringLiteral(".local/share/Delvane/");
    // The file, its copies with and without a number of any length, and a temporary left from a
    // write, which starts with a dot and ends in eight characters.
    const QStringList ours { "Conversations.json", "Conversations.json.bad", "Conversations.json.bad.2",
        "Conversations.json.bad.10", "Conversations.json.bad.123", ".Conversations.json.delvane-a1B2c3D4" };
    // Near misses: another ending, letters, nothing or a mixture where the number belongs, and a
    // temporary's name with too short an ending.
    const QStringList theirs { "Conversations.json.backup", "Conversations.json.bad.old", "Conversations.json.bad.",
        "Conversations.json.bad.2x", ".Conversations.json.delvane-short" };
    for (const QString& name : ours + theirs)
        env.write(folder + name, "x");
    HistoryFile::removeWithCopies(file);
    for (const QString& name : ours)
        EXPECT_FALSE(QFileInfo::exists(env.path(folder + name))) << name.toStdString();
    for (const QString& name : theirs)
        EXPECT_TRUE(QFileInfo::exists(env.path(folder + name))) << name.toStdString();
}

// What keeps the write from the disk, for real: the file-size limit (SIGXFSZ
// ignored) or a full tmpfs where the file lies.
TEST_F(History, AShortWriteKeepsTheSavedHistory)
{
    // The size limit comes first because it needs no mount. Where a tmpfs cannot be mounted, the
    // test is skipped after that round has been checked.
    for (const bool full : { false, true }) {
        SCOPED_TRACE(full ? "full device" : "file-size limit");
        PrivateTmpfs device;
        // The mount covers the folder with an empty one, so the history is saved anew below before
        // the device is filled.
        if (full && !device.mount(QFileInfo(file).absolutePath(), 256 * 1024))
            GTEST_SKIP() << device.problem().toStdString();
        book->list.clear();
        Conversation& c = add(QStringLiteral("Gespräch"), 4);
        book->save();
        const QByteArray before = readAll(file);
        ASSERT_FALSE(before.isEmpty());
        // More than the 4096 bytes allowed below, so the write breaks off on the way instead of
        // failing at the start.
        c.draft = QString(9000, QLatin1Char('d'));

        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        // By default this signal ends the process. Ignored, it lets the write return with an error
        // that the save can report.
        const auto handler = ::signal(SIGXFSZ, SIG_IGN);
        if (full) {
            ASSERT_TRUE(device.fill(4096));
        } else {
            // Lowers the soft limit and leaves the hard one, so that the former value can be set
            // again afterwards.
            rlimit half = previous;
            half.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &half);
        }
        book->save();
        // Restored before the checks, as the limit applies to every file this process writes, not
        // just the history.
        setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, handler);

        EXPECT_EQ(conversation().detail,
            QStringLiteral("Verlauf konnte nicht gespeichert werden. ")
                + (full ? QStringLiteral("Kein Speicherplatz mehr auf dem Gerät") : QStringLiteral("Datei zu groß")));
        EXPECT_EQ(readAll(file), before);
        // Hidden files are listed too, since a temporary's name starts with a dot. The filler
        // belongs to the full device and is taken out.
        QStringList names = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(names, QStringList { QStringLiteral("Conversations.json") }) << "no temporary left";
        EXPECT_EQ(relaunch()->list.size(), 1);
    }
}

TEST_F(History, AFileNotReadThisRunIsCheckedBeforeItIsReplaced)
{
    // The setting was off at launch, so nothing was read; switched on, the first
    // save still keeps a file it could not read.
    AgentPrefs::rememberConversations.set(false);
    env.write(QStringLiteral(".local/share/Delvane/Conversations.json"), "kaputt");
    // With the setting off restore() reads nothing, so this book has not learnt that the file is
    // broken. The save has to look at it first.
    book = relaunch();
    AgentPrefs::rememberConversations.set(true);
    add(QStringLiteral("Neu"));
    book->save();
    EXPECT_EQ(readAll(file + ".bad"), QByteArray("kaputt"));
    EXPECT_EQ(written().size(), 1);
}

TEST_F(History, ALinkInPlaceOfTheFileIsNotFollowed)
{
    add(QStringLiteral("Eigenes"), 1);
    book->save();
    // A valid history, on purpose: if the link were followed, the relaunched book would hold one
    // conversation. An empty list therefore shows that the link was refused, not its contents.
    const QByteArray own = readAll(file);
    env.write(QStringLiteral("elsewhere.json"), own);
    QFile::remove(file);
    ASSERT_TRUE(QFile::link(env.path("elsewhere.json"), file));

    EXPECT_TRUE(relaunch()->list.isEmpty());
    book = relaunch();
    add(QStringLiteral("Neu"));
    book->save();
    // The save puts a regular file in the link's place instead of writing through it.
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readAll(env.path("elsewhere.json")), own) << "the link's target is untouched";
}

TEST_F(History, DraftChangesAreSavedOnceASecondAfterTheLast)
{
    add(QStringLiteral("Gespräch"));
    // The second change, at 0.5 seconds, moves the save from 1.0 to 1.5. At 1.49 there is no file
    // yet, at 1.51 there is, and it holds the later draft.
    book->setDraft(QStringLiteral("a"));
    env.clock().advance(0.5);
    book->setDraft(QStringLiteral("ab"));
    env.clock().advance(0.99);
    EXPECT_FALSE(QFile::exists(file));
    env.clock().advance(0.02);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(written()[0].toObject()["draft"].toString(), QStringLiteral("ab"));
    // With the file gone, a second write left over from the first change would make it appear
    // again.
    QFile::remove(file);
    env.clock().advance(5);
    EXPECT_FALSE(QFile::exists(file)) << "one write";
}

TEST_F(History, ForgetSavesAtOnceButNotWhileARequestRuns)
{
    add(QStringLiteral("Einziges"), 1);
    // A set run stands for a request under way. forget() then changes neither the list nor the
    // file.
    conversation().run = QUuid::createUuid();
    book->forget();
    EXPECT_EQ(book->list.size(), 1);
    EXPECT_FALSE(QFile::exists(file));

    conversation().run.reset();
    book->forget();
    EXPECT_TRUE(book->list.isEmpty());
    EXPECT_FALSE(book->selected);
    // The clock was not advanced, so this save did not wait as a draft's does.
    EXPECT_EQ(readAll(file), QByteArray("[]"));
}

TEST_F(History, SaveFailureIsShownOnTheSelectedConversation)
{
    // A plain file where the folder should be: the folder cannot be made.
    const QString folder = QFileInfo(file).absolutePath();
    // Making the folder fails from here on, because a file of the same name is in the way.
    QDir(folder).removeRecursively();
    env.write(QStringLiteral(".local/share/Delvane"), "kein Ordner");
    book->save();
    EXPECT_FALSE(book->current()) << "without a selection the failure is silent";

    add(QStringLiteral("Gespräch"));
    book->save();
    // Just the beginning is compared; the reason after it depends on the error met.
    EXPECT_TRUE(conversation().detail.startsWith(QStringLiteral("Verlauf konnte nicht gespeichert werden. ")))
        << conversation().detail.toStdString();
    EXPECT_EQ(readAll(folder), QByteArray("kein Ordner"));
}

TEST_F(History, SelectFindsOrMakesTheProfilesConversation)
{
    const Record codex = codexProfile();
    book->select(codex, false);
    // Copied as a value, because the calls to select() below change the selection and may add to
    // the list.
    const QUuid older = conversation().id;
    book->select(claudeProfile(), false);
    book->select(codex, false);
    EXPECT_EQ(conversation().id, older) << "the newest match, though not the last of the list";
    EXPECT_EQ(book->list.size(), 2);
    // With true a new conversation is made although the profile already has two lines of descent
    // to choose from in the list; with false the existing one was selected.
    book->select(codex, true);
    EXPECT_EQ(book->list.size(), 3);
    EXPECT_NE(conversation().id, older);

    // The provider comes from the profile's id, whose ending does not matter: "codex2" gives
    // "codex" and "claude-work" gives "claude".
    const std::pair<const char*, const char*> providers[]
        = { { "codex2", "codex" }, { "claude-work", "claude" }, { "ollama", "ollama" }, { "gemini", "gemini" } };
    for (const auto& [id, provider] : providers) {
        book->select(Record { "t", "", id, "", std::nullopt }, true);
        EXPECT_EQ(conversation().provider, QString::fromLatin1(provider)) << id;
        EXPECT_FALSE(conversation().thread);
        EXPECT_TRUE(conversation().lines.isEmpty());
    }
}

} // namespace

namespace {

// The file's reader against the JSON it must take and what it must turn down.
TEST(HistoryFileTest, ReadsJsonAsJsonAndNothingElse)
{
    // One conversation with three places to fill: the draft, the lines and further keys. Its id is
    // in small letters and the other identity in capitals, and both must be read.
    const QByteArray base = R"({"id":"8c2f6d6e-9a35-4bc4-9a5b-4c6b1c1d2e3f","profile":"codex0","homePath":"/h",)"
                            R"("provider":"codex","title":"T","model":"","draft":"%1","detail":"","terminal":"",)"
                            R"("terminalTicket":"0D6B1A2E-3C4D-4E5F-8A9B-0C1D2E3F4A5B","lines":[%2]%3})";
    // Fills the places in turn and wraps the object in a list with blanks around it, which JSON
    // allows. The draft goes in as raw JSON, so a case can hold escapes, good or bad.
    auto file = [&](const QByteArray& draft, const QByteArray& lines = "", const QByteArray& extra = "") {
        QByteArray text = base;
        text.replace("%1", draft).replace("%2", lines).replace("%3", extra);
        return " [ " + text + " ]\n";
    };
    const QByteArray line = R"({"id":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F","me":true,"text":"x"})";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> draft; // none: the file is refused
    };
    // Unknown keys are skipped, but they still have to be valid JSON: the number 01 or 200 nested
    // brackets under such a key refuse the file. Known keys need the right type, and half a
    // surrogate pair written as an escape becomes the replacement character instead of a refusal.
    const Case cases[] = {
        { "escapes", file(R"(a\"b\\c\/d\n\t\u00fc\ud83d\ude00)"), QStringLiteral("a\"b\\c/d\n\tü😀") },
        { "a lone half of a pair", file(R"(\ud83d!)"), QStringLiteral("\ufffd!") },
        { "unknown keys of any kind", file("d", line, R"(,"extra":{"a":[1,-2.5e3,true,null,{"b":"c"}]})"),
            QStringLiteral("d") },
        { "optional keys",
            file("d", line + "," + line, R"(,"thread":"t","run":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F")"),
            QStringLiteral("d") },
        { "an unknown escape", file(R"(\q)"), std::nullopt },
        { "a raw line break", file("a\nb"), std::nullopt },
        { "bad UTF-8", file("\xff\xfe"), std::nullopt },
        { "trailing text", file("d") + "x", std::nullopt },
        { "a number in place of text", file("d", "", R"(,"thread":5)"), std::nullopt },
        { "a line without me", file("d", R"({"id":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F","text":"x"})"), std::nullopt },
        { "me as a string", file("d", R"({"id":"8C2F6D6E-9A35-4BC4-9A5B-4C6B1C1D2E3F","me":"true","text":"x"})"),
            std::nullopt },
        { "a bad number among unknown keys", file("d", "", R"(,"x":01)"), std::nullopt },
        { "nesting past all reason", file("d", "", ",\"x\":" + QByteArray(200, '[') + QByteArray(200, ']')),
            std::nullopt },
        { "cut short", file("d").left(120), std::nullopt },
        { "an object, not a list", base, std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<QList<Conversation>> list = HistoryFile::decode(c.bytes);
        // Ends the test on a mismatch, so that below a list and an expected draft are either both
        // there or both missing.
        ASSERT_EQ(list.has_value(), c.draft.has_value()) << c.name;
        if (list) {
            ASSERT_EQ(list->size(), 1) << c.name;
            EXPECT_EQ(list->first().draft, *c.draft) << c.name;
        }
    }
}

} // namespace

namespace {

// A history of several megabytes is read in pieces side by side: every
// conversation comes back in its place, and a fault in any one of them still
// refuses the whole file.
TEST(HistoryFileTest, ALargeHistoryComesBackInOrderAndAFaultAnywhereRefusesIt)
{
    QList<Conversation> list;
    for (int i = 0; i < 24; ++i) {
        Conversation c;
        c.title = QStringLiteral("Gespräch %1").arg(i);
        // Each letter takes two bytes, so 24 drafts of 150000 make about 7.2 million bytes. The
        // lengths differ, which shows a mix-up, and the quote and brackets at the end look like
        // structure that a cut between conversations must not fall for.
        c.draft = QString(150000 + i, QChar(u'ä')) + QStringLiteral("\"{}[] %1").arg(i);
        c.lines.append(Line { QUuid::createUuid(), i % 2 == 0, QStringLiteral("Zeile \"%1\"").arg(i) });
        list.append(c);
    }
    const QByteArray bytes = HistoryFile::encode(list);
    // Ensures the text is large enough for this test to be about a large file.
    ASSERT_GT(bytes.size(), 4 * 1024 * 1024);
    const std::optional<QList<Conversation>> back = HistoryFile::decode(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(back->at(i).title, list[i].title) << i;
        EXPECT_EQ(back->at(i).draft, list[i].draft) << i;
        EXPECT_EQ(back->at(i).lines.first().text, list[i].lines.first().text) << i;
    }
    // Bad UTF-8 in the twentieth conversation's draft; a cut inside the last one.
    QByteArray broken = bytes;
    // In the file the quote is escaped, so the backslash is part of what is looked for. The byte
    // before it is the second half of the draft's last letter, and 0xff in its place cannot occur
    // in UTF-8.
    const qsizetype at = broken.indexOf(QStringLiteral("\\\"{}[] 19").toUtf8());
    ASSERT_GT(at, 0);
    broken[at - 1] = '\xff';
    EXPECT_FALSE(HistoryFile::decode(broken));
    // The last conversation loses its closing brace while the list still seems to be closed.
    EXPECT_FALSE(HistoryFile::decode(bytes.left(bytes.size() - 3) + "]"));
}

TEST(HistoryFileTest, TextComesBackAsItWasWritten)
{
    // The last text stands at the borders of UTF-8 lengths: 0x7ff is the last character of two
    // bytes, 0x800 the first of three and 0xffff the last of three. The third runs through short
    // and numbered escapes up to 0x1f.
    const QString texts[] = { QStringLiteral("ASCII"), QStringLiteral("ü ß „“ € 😀 e\u0301"),
        QStringLiteral("\" \\ / \n \r \t \x01 \x1f"), QString(QChar(0x7ff)) + QChar(0x800) + QChar(0xffff) };
    for (const QString& text : texts) {
        Conversation c;
        c.draft = text;
        const std::optional<QList<Conversation>> back = HistoryFile::decode(HistoryFile::encode({ c }));
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(back->first().draft, text);
    }
    Conversation lone;
    // Half a surrogate pair has no form in UTF-8, so this text cannot come back unchanged: the
    // half becomes the replacement character, and the letter after it stays.
    lone.draft = QString(QChar(0xd83d)) + QStringLiteral("x");
    EXPECT_EQ(HistoryFile::decode(HistoryFile::encode({ lone }))->first().draft, QStringLiteral("\ufffdx"));
}

} // namespace
