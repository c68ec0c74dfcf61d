// The Mail inbox behind the "email" page: its runs in the background, which
// outcomes count, the account selection and the rows of the page.
#include "panel/PanelFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "platform/sim/SimAutomation.h"
#include "support/mail/FakeOsascript.h"
#include "support/mail/MailPrinters.h"

#include <QDateTime>
#include <QLocale>
#include <QThread>

#include <atomic>

namespace {

// A script run that waits until the test lets it answer.
struct Gate {
    std::atomic<bool> open { false };
    std::atomic<int> started { 0 };
    void wait()
    {
        ++started;
        while (!open)
            QThread::msleep(1);
    }
};

QByteArray reply(const QByteArray& accounts, const QByteArray& items = {})
{
    return "{\"accounts\":[" + accounts + "],\"items\":[" + items + "]}";
}

QByteArray account(const char* id, int unread = 0, const char* addresses = nullptr, bool inbox = true)
{
    const QByteArray list = addresses ? QByteArray(addresses) : QByteArray("\"") + id + "@example.org\"";
    return QByteArray("{\"id\":\"") + id + "\",\"name\":\"Konto " + id + "\",\"addresses\":[" + list
        + "],\"unread\":" + QByteArray::number(unread) + ",\"inbox\":" + (inbox ? "true" : "false") + "}";
}

QByteArray item(const char* account, const char* subject, double time, bool unread = false, const char* id = "x@y")
{
    return QByteArray("{\"account\":\"") + account + "\",\"subject\":\"" + subject + "\",\"from\":\"Bea\",\"id\":\""
        + id + "\",\"time\":" + QByteArray::number(time, 'f', 1) + ",\"unread\":" + (unread ? "true" : "false") + "}";
}

class MailInboxTest : public PanelTest {
protected:
    MailInboxTest()
    {
        PluginInfo email = TestRegistry::plugin("email", { "email" }, 1);
        email.name = "Mail";
        PluginSetting limit;
        limit.key = "limit";
        limit.title = "Neueste Nachrichten pro Konto";
        limit.type = "text";
        limit.defaultValue = "20";
        email.settings = QList<PluginSetting> { limit };
        TestRegistry::activate(email);
        plugin = email;
        QObject::connect(m().mail.get(), &MailInbox::arrived, [this] { ++arrivals; });
    }

    MailInbox& mail() { return *m().mail; }
    void answer(const QByteArray& json) { simAutomation().answer(MailBridge::script(), json); }
    void select(const QStringList& ids) { MailPrefs::mailAccounts.set(ids); }
    // Starts a run and waits for its outcome.
    void load(bool accountsOnly = false, std::optional<QStringList> from = std::nullopt)
    {
        const int before = arrivals;
        mail().load(m(), accountsOnly, std::move(from));
        ASSERT_TRUE(waitUntil([&] { return arrivals > before; }, 30));
    }
    QStringList lastArguments() { return simAutomation().calls().last().mid(4); }
    QList<Row> rows() { return mail().rows(m()); }
    const Row* find(const QList<Row>& list, const QString& title)
    {
        for (const Row& row : list)
            if (row.title == title)
                return &row;
        return nullptr;
    }
    static QString when(double seconds)
    {
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000)), QLocale::ShortFormat);
    }

    PluginInfo plugin;
    int arrivals = 0;
};

TEST_F(MailInboxTest, OpeningThePageWithNoAccountSelected)
{
    answer(reply(account("a")));
    m().quickCommand("email", "");
    ASSERT_TRUE(mail().busy());
    EXPECT_EQ(titles(rows()).first(), "Apple Mail wird geladen …");
    ASSERT_TRUE(waitUntil([&] { return !mail().busy(); }, 30));
    EXPECT_EQ(lastArguments(), (QStringList { "list", "[]", "20" }));
    const QList<Row> list = rows();
    EXPECT_EQ(titles(list), (QStringList { "Konten verwalten", "Aktualisieren" }));
    EXPECT_EQ(list[0].sub, "Konto auswählen oder eine weitere Adresse anmelden");
    EXPECT_EQ(list[1].tag, "⌘ R");

    list[0].run();
    EXPECT_EQ(m().route(), "pluginSettings") << "Konten verwalten opens the plug-in's settings";
    EXPECT_EQ(m().pageParam, "email");
    EXPECT_EQ(m().pageTitle, "Mail");
}

TEST_F(MailInboxTest, ThePageOfTwoSelectedAccounts)
{
    select({ "b", "a" });
    answer(reply(account("a", 3, R"("a@example.org","a2@example.org")") + "," + account("b", 0) + ","
            + account("c", 0, nullptr, false),
        item("a", "Alt", 10) + "," + item("a", "Neu", 30, true) + "," + item("b", "Mitte", 20)));
    load();
    EXPECT_EQ(lastArguments(), (QStringList { "list", R"(["b","a"])", "20" }));
    QList<Row> list = rows();
    EXPECT_EQ(titles(list),
        (QStringList { "Konten verwalten", "Alle Posteingänge", "Konto a", "Konto b", "Nur ungelesene zeigen",
            "Neue E-Mail", "Neue E-Mail", "Neue E-Mail", "Neu", "Mitte", "Alt", "Aktualisieren" }));
    EXPECT_EQ(list[0].sub, "2 aktiv · Konten und Abruf anpassen");
    EXPECT_EQ(tags(list).mid(1, 3), (QStringList { "✓", "3 neu", "0 neu" }));
    EXPECT_EQ(list[2].sub, "a@example.org, a2@example.org");
    EXPECT_EQ(list[8].sub, "Konto a · Bea");
    EXPECT_EQ(list[8].icon, "envelope.fill");
    EXPECT_EQ(list[8].status, "working");
    EXPECT_EQ(list[8].tag, when(30));
    EXPECT_EQ(list[9].icon, "envelope.open");
    EXPECT_EQ(list[9].status, "");

    // The filter to one account: its rows only, its tag ticked.
    find(list, "Konto a")->run();
    list = rows();
    EXPECT_EQ(titles(list),
        (QStringList { "Konten verwalten", "Alle Posteingänge", "Konto a", "Konto b", "Nur ungelesene zeigen",
            "Neue E-Mail", "Neue E-Mail", "Neu", "Alt", "Aktualisieren" }));
    EXPECT_EQ(tags(list).mid(1, 3), (QStringList { "", "✓ 3 neu", "0 neu" }));
    find(list, "Nur ungelesene zeigen")->run();
    list = rows();
    EXPECT_NE(find(list, "Alle Nachrichten zeigen"), nullptr);
    EXPECT_EQ(find(list, "Alle Posteingänge")->sub, "Nur ungelesene anzeigen");
    EXPECT_NE(find(list, "Neu"), nullptr);
    EXPECT_EQ(find(list, "Alt"), nullptr);

    // A draft from the first address of the filtered account.
    find(list, "Neue E-Mail")->run();
    ASSERT_TRUE(waitUntil([&] { return !mail().busy(); }, 30));
    EXPECT_EQ(lastArguments(), (QStringList { "draft", R"(["a","a@example.org"])", "20" }));
    EXPECT_EQ(mail().snapshot().items.size(), 3) << "a draft's empty reply changes nothing";
}

TEST_F(MailInboxTest, SwitchingAccountsAndRepliesThatDropTheFilteredOne)
{
    select({ "a" });
    answer(reply(account("a") + "," + account("b"), item("a", "Eins", 1)));
    load();
    mail().setAccount("a");
    mail().select("a", false);
    EXPECT_TRUE(mail().snapshot().items.isEmpty()) << "its messages go at once";
    EXPECT_EQ(mail().account(), "") << "the filter falls back to all inboxes";
    mail().select("a", true);
    EXPECT_TRUE(mail().snapshot().items.isEmpty()) << "no messages until the next load";
    EXPECT_EQ(MailPrefs::mailAccounts.value(), QStringList { "a" });
    mail().select("b", true);
    mail().select("a", true);
    EXPECT_EQ(MailPrefs::mailAccounts.value(), (QStringList { "b", "a" })) << "switched on goes to the end";

    load();
    mail().setAccount("b");
    answer(reply(account("a"), item("a", "Eins", 1)));
    load();
    EXPECT_EQ(mail().account(), "") << "the filtered account is not in the new reply";
}

TEST_F(MailInboxTest, RefreshingTheAccountsKeepsTheLoadedMessagesOfSelectedAccounts)
{
    select({ "a", "b" });
    answer(reply(account("a", 1) + "," + account("b"), item("a", "Eins", 1) + "," + item("b", "Zwei", 2)));
    load();
    select({ "a" });
    answer(reply(account("a", 7), item("a", "Anders", 5)));
    load(true);
    EXPECT_EQ(lastArguments().first(), "accounts");
    ASSERT_EQ(mail().snapshot().items.size(), 1);
    EXPECT_EQ(mail().snapshot().items[0].subject, "Eins");
    EXPECT_EQ(mail().snapshot().accounts[0].unread, 7);
    EXPECT_EQ(mail().snapshot().accounts.size(), 1);
}

TEST_F(MailInboxTest, AQueryThatMatchesNothing)
{
    select({ "a" });
    answer(reply(account("a"), item("a", "Termin", 1)));
    load();
    m().query = "termi";
    EXPECT_EQ(titles(rows()), QStringList { "Termin" }) << "while typing only the matches";
    m().query = "nichts";
    QList<Row> list = rows();
    ASSERT_EQ(titles(list), QStringList { "Kein Treffer im geladenen Posteingang" });
    EXPECT_EQ(list[0].sub, "Suche leeren");
    m().selected = 3;
    serviceCalls.listen();
    list[0].run();
    EXPECT_EQ(m().query(), "");
    EXPECT_EQ(m().selected(), 0);
    EXPECT_TRUE(serviceCalls.take().contains("ShelfController.updateQuery")) << "the dock's field follows";

    Gate gate;
    simAutomation().answer(MailBridge::script(), [&gate](const QStringList&) {
        gate.wait();
        return reply(account("a"));
    });
    mail().load(m(), false);
    m().query = "nichts";
    EXPECT_EQ(titles(rows()), QStringList { "Apple Mail wird geladen …" }) << "a run under way shows only itself";
    gate.open = true;
    ASSERT_TRUE(waitUntil([&] { return !mail().busy(); }, 30));
}

TEST_F(MailInboxTest, VisibleHeadersAreNewestFirstAndKeepTheReplyOrderOnTies)
{
    select({ "a" });
    answer(reply(account("a"),
        item("a", "Erster", 5) + "," + item("a", "Zweiter", 5) + "," + item("a", "Neuester", 9) + ","
            + item("a", "Dritter", 5)));
    load();
    QStringList subjects;
    for (const MailHeader& header : mail().visible(""))
        subjects << header.subject;
    EXPECT_EQ(subjects, (QStringList { "Neuester", "Erster", "Zweiter", "Dritter" }));
}

TEST_F(MailInboxTest, OutcomesOfOvertakenRunsChangeNothing)
{
    select({ "a" });
    Gate gate;
    std::atomic<int> calls { 0 };
    simAutomation().answer(MailBridge::script(), [&gate, &calls](const QStringList&) {
        if (++calls == 1)
            gate.wait();
        return reply(account("a"), item("a", calls == 1 ? "Alt" : "Neu", 1));
    });
    mail().load(m(), false);
    ASSERT_TRUE(waitUntil([&] { return gate.started == 1; }, 30));
    mail().load(m(), false);
    EXPECT_EQ(calls, 1) << "no second run while one is under way";
    mail().clear();
    EXPECT_FALSE(mail().busy());
    load();
    ASSERT_EQ(mail().snapshot().items.size(), 1);
    EXPECT_EQ(mail().snapshot().items[0].subject, "Neu");
    gate.open = true;
    ASSERT_TRUE(waitUntil([&] { return arrivals == 2; }, 30));
    EXPECT_EQ(mail().snapshot().items[0].subject, "Neu") << "the run from before the clear is dropped";

    // "email" switched off while a run is under way: its outcome is dropped too.
    gate.open = false;
    calls = 0;
    mail().load(m(), false);
    ASSERT_TRUE(waitUntil([&] { return gate.started == 2; }, 30));
    TestRegistry::deactivate("email");
    gate.open = true;
    ASSERT_TRUE(waitUntil([&] { return arrivals == 3; }, 30));
    EXPECT_EQ(mail().snapshot().items[0].subject, "Neu");
    const int before = int(simAutomation().calls().size());
    mail().clear();
    mail().load(m(), false);
    EXPECT_EQ(simAutomation().calls().size(), before) << "no run while email is not active";
    EXPECT_FALSE(mail().busy());
}

TEST_F(MailInboxTest, AFailedRunShowsTheGenericMessageAndKeepsTheSnapshot)
{
    select({ "a" });
    answer(reply(account("a"), item("a", "Eins", 1)));
    load();
    answer("{\"accounts\":[],\"items\":[{\"account\":\"a\"}]}");
    load();
    QList<Row> list = rows();
    EXPECT_EQ(list[0].title, "Mail-Zugriff prüfen");
    EXPECT_EQ(list[0].sub, MailBridge::unreachable());
    EXPECT_EQ(list[0].tag, "Erneut versuchen");
    EXPECT_EQ(list[0].icon, "exclamationmark.triangle");
    EXPECT_EQ(mail().snapshot().items.size(), 1);
    answer(reply(account("a")));
    const int before = arrivals;
    list[0].run();
    EXPECT_EQ(mail().issue(), "") << "the next load clears it when it starts";
    ASSERT_TRUE(waitUntil([&] { return arrivals > before; }, 30));
}

TEST_F(MailInboxTest, TheLimitComesFromThePluginSetting)
{
    answer(reply(""));
    const struct {
        const char* stored;
        const char* passed;
    } cases[] = { { "0", "0" }, { "99", "99" }, { "", "20" }, { "zehn", "20" }, { "-3", "-3" }, { "+5", "5" } };
    for (const auto& c : cases) {
        pref().setStringMap(plugin.settingsKey(), { { "limit", c.stored } });
        load();
        EXPECT_EQ(lastArguments().last(), c.passed) << c.stored;
    }
}

TEST_F(MailInboxTest, OpeningAMessage)
{
    select({ "a" });
    answer(reply(account("a"), item("a", "Ohne", 2, false, "") + "," + item("a", "Mit", 1)));
    load();
    const QList<Row> list = rows();
    find(list, "Ohne")->run();
    EXPECT_EQ(m().notice(), "Kein Link für diese Nachricht verfügbar.");
    EXPECT_FALSE(shell.calls.contains("hide"));

    MailSnapshot local = mail().snapshot();
    local.items[0].file = env.path("Mail/a/cur/1:2,S");
    mail().setSnapshot(local);
    simWorkspace().clearCalls();
    find(rows(), "Ohne")->run();
    EXPECT_EQ(workspaceCalls(), QStringList { "openFile " + env.path("Mail/a/cur/1:2,S") });
    EXPECT_TRUE(shell.calls.contains("hide"));
}

TEST_F(MailInboxTest, AHangingScriptIsKilledAndThePageLeavesItsLoadingRow)
{
    FakeOsascript script(env);
    script.setMail(QJsonObject { { "hang", true } });
    const double saved = MailBridge::timeLimit;
    MailBridge::timeLimit = 1;
    load();
    MailBridge::timeLimit = saved;
    EXPECT_FALSE(mail().busy());
    EXPECT_EQ(titles(rows()).first(), "Mail-Zugriff prüfen");
    EXPECT_EQ(find(rows(), "Apple Mail wird geladen …"), nullptr);
}

} // namespace
