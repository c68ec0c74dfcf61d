// Where no Mail script can run, the local mail folder's Maildirs are the inbox.
#include "panel/PanelFixture.h"

#include "base/Failure.h"
#include "base/Globals.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "mail/internal/Maildir.h"
#include "platform/Automation.h"
#include "platform/real/SystemAutomation.h"
#include "support/mail/MailPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

namespace {

QByteArray message(const QByteArray& headers)
{
    return headers + "\r\n\r\nText der Nachricht.\r\nSubject: kein Kopf\r\n";
}

TEST(MaildirHeaderText, DecodesEncodedWordsAndFoldedLines)
{
    const struct {
        QByteArray raw;
        QString text;
    } cases[] = {
        { " Hallo", "Hallo" },
        { " =?UTF-8?B?R3LDvMOfZQ==?=", "Grüße" },
        { " =?iso-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=", "Grüße aus Köln" },
        { " =?utf-8?q?Teil_1?=  =?utf-8?q?_und_2?=", "Teil 1 und 2" }, // blanks between words drop
        { " Re: =?UTF-8?Q?=C3=84nderung?= heute", "Re: Änderung heute" },
        { " lange\r\n\tZeile", "lange Zeile" },
        { " roh \xc3\xa4", "roh ä" },
        { " latin \xe4", "latin ä" },
        { " =?x-unknown?B?QUJD?=", "ABC" },
        { " =?UTF-8?B?broken", "=?UTF-8?B?broken" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Maildir::headerText(c.raw), c.text) << c.raw.constData();
}

class MaildirFolder : public PanelTest {
protected:
    void write(const QString& relative, const QByteArray& headers) { env.write("Mail/" + relative, message(headers)); }
    void maildir(const QString& relative)
    {
        for (const char* sub : { "cur", "new", "tmp" })
            QDir().mkpath(env.path("Mail/" + relative + "/" + sub));
    }
    // Three messages in two folders: Privat/INBOX and Arbeit/Posteingang; Archiv
    // has no inbox.
    void fixture()
    {
        maildir("Privat/INBOX");
        maildir("Privat/Sent");
        maildir("Arbeit/Posteingang");
        QDir().mkpath(env.path("Mail/Archiv/Alt"));
        write("Privat/INBOX/new/1700000300.1.host",
            "Delivered-To: ich@example.org\r\nFrom: Anna Berg <anna@example.org>\r\nSubject: Abendessen\r\n"
            "Message-ID: <a1@example.org>\r\nDate: Tue, 14 Nov 2023 22:18:20 +0000");
        write("Privat/INBOX/cur/1700000100.2.host:2,S",
            "Delivered-To: ich@example.org\r\nFrom: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
            "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\nMessage-ID: <a2@example.org>\r\n"
            "Date: Tue, 14 Nov 2023 22:15:00 +0000 (UTC)");
        write("Privat/INBOX/cur/1700000050.4.host:2,ST",
            "From: weg@example.org\r\nSubject: Gelöscht\r\nDate: Tue, 14 Nov 2023 22:14:00 +0000");
        write("Privat/Sent/cur/1700000400.5.host:2,S", "From: ich@example.org\r\nSubject: Gesendet");
        write("Arbeit/Posteingang/cur/1700000200.3.host:2,",
            "Delivered-To: chef@firma.example\r\nFrom: Team <team@firma.example>\r\nSubject: Review\r\n"
            "Message-ID: <b1@firma.example>");
    }
};

TEST_F(MaildirFolder, AccountsInboxesAndHeaders)
{
    fixture();
    const MailSnapshot snapshot = Maildir::read(env.path("Mail"), "list", { "Privat", "Arbeit" }, 20);
    ASSERT_EQ(snapshot.accounts.size(), 3);
    EXPECT_EQ(snapshot.accounts[0], (MailIdentity { "Arbeit", "Arbeit", { "chef@firma.example" }, 1, true }));
    EXPECT_EQ(snapshot.accounts[1], (MailIdentity { "Archiv", "Archiv", {}, 0, false }));
    EXPECT_EQ(snapshot.accounts[2], (MailIdentity { "Privat", "Privat", { "ich@example.org" }, 1, true }));
    ASSERT_EQ(snapshot.items.size(), 3) << "the message marked for deletion and the sent one are not in it";
    EXPECT_EQ(snapshot.items[0],
        (MailHeader { "Arbeit", "Review", "Team <team@firma.example>", "<b1@firma.example>", 1700000200, true,
            env.path("Mail/Arbeit/Posteingang/cur/1700000200.3.host:2,") }))
        << "without a Date the delivery time of the name counts";
    EXPECT_EQ(snapshot.items[1].subject, "Abendessen");
    EXPECT_EQ(snapshot.items[1].time, 1700000300);
    EXPECT_TRUE(snapshot.items[1].unread) << "new mail is unread";
    EXPECT_EQ(snapshot.items[2].subject, "Grüße");
    EXPECT_EQ(snapshot.items[2].from, "Jürgen <j@example.org>");
    EXPECT_EQ(snapshot.items[2].time, 1700000100);
    EXPECT_FALSE(snapshot.items[2].unread);

    EXPECT_TRUE(Maildir::read(env.path("Mail"), "accounts", { "Privat" }, 20).items.isEmpty());
    EXPECT_EQ(Maildir::read(env.path("Mail"), "list", { "Privat" }, -3).items.size(), 1) << "clamped like the script";
}

TEST_F(MaildirFolder, AFolderThatIsAMaildirIsOneAccount)
{
    maildir("");
    write("new/1.x", "Subject: \r\nFrom: a@b");
    const MailSnapshot snapshot = Maildir::read(env.path("Mail"), "list", { "Mail" }, 20);
    ASSERT_EQ(snapshot.accounts.size(), 1);
    EXPECT_EQ(snapshot.accounts[0].id, "Mail");
    ASSERT_EQ(snapshot.items.size(), 1);
    EXPECT_EQ(snapshot.items[0].subject, "(Kein Betreff)");
    EXPECT_EQ(snapshot.items[0].id, "");
}

TEST_F(MaildirFolder, LongTextsAreCutOnCodePoints)
{
    maildir("");
    write("new/1.x", "Subject: " + QByteArray(299, 'x') + "\xf0\x9f\x98\x80" + "rest\r\nFrom: " + QByteArray(250, 's'));
    const MailSnapshot snapshot = Maildir::read(env.path("Mail"), "list", { "Mail" }, 20);
    ASSERT_EQ(snapshot.items.size(), 1);
    EXPECT_EQ(snapshot.items[0].subject, QString(299, u'x'));
    EXPECT_EQ(snapshot.items[0].from, QString(200, u's'));
}

TEST_F(MaildirFolder, AMissingFolderOrUnknownSenderSaysWhat)
{
    EXPECT_THROW(
        {
            try {
                Maildir::read(env.path("Mail"), "list", {}, 20);
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.message(), "Der Mail-Ordner „" + env.path("Mail") + "“ wurde nicht gefunden.");
                throw;
            }
        },
        Failure);
    fixture();
    EXPECT_THROW(Maildir::read(env.path("Mail"), "draft", { "Privat", "fremd@example.org" }, 20), Failure);
    EXPECT_TRUE(workspaceCalls().isEmpty());
    EXPECT_EQ(Maildir::read(env.path("Mail"), "draft", { "Privat", "ich@example.org" }, 20), MailSnapshot {});
    EXPECT_EQ(workspaceCalls(), QStringList { "openURL mailto:" });
}

// The page, with the real automation of this machine (no osascript: the folder).
TEST_F(MaildirFolder, ThreeMessagesInTwoFoldersShowOnTheMailPage)
{
    fixture();
    installAutomation(std::make_unique<SystemAutomation>(env.path("no-osascript")));
    PluginInfo email = TestRegistry::plugin("email", { "email" }, 1);
    TestRegistry::activate(email);
    MailPrefs::mailAccounts.set({ "Privat", "Arbeit" });
    m().quickCommand("email", "");
    ASSERT_TRUE(waitUntil([&] { return !m().mail->busy(); }, 30));
    EXPECT_EQ(m().mail->issue(), "");
    const QList<Row> list = m().rows();
    QStringList messages;
    for (const Row& row : list)
        if (row.icon.startsWith("envelope"))
            messages << row.title + " | " + row.sub + " | " + row.tag;
    const auto when = [](qint64 seconds) {
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    };
    EXPECT_EQ(messages,
        (QStringList { "Abendessen | Privat · Anna Berg <anna@example.org> | " + when(1700000300),
            "Review | Arbeit · Team <team@firma.example> | " + when(1700000200),
            "Grüße | Privat · Jürgen <j@example.org> | " + when(1700000100) }));
    EXPECT_NE(titles(list).indexOf("Privat"), -1);
}

} // namespace
