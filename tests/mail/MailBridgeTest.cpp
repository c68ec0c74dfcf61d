// The mail script's reply, its strict decode and the message links; the script
// itself runs in Node.js against a scripted Mail.
#include "mail/MailBridge.h"
#include "base/Failure.h"
#include "platform/sim/SimAutomation.h"
#include "support/Printers.h"
#include "support/TestEnv.h"
#include "support/mail/FakeOsascript.h"
#include "support/mail/MailPrinters.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("(no failure)");
}

TEST(MailSnapshotDecode, TakesEveryRequiredKeyWithItsType)
{
    const MailSnapshot snapshot = MailSnapshot::decode(R"({"accounts":[{"id":"A1","name":"Privat",
        "addresses":["a@example.org"],"unread":3,"inbox":true,"extra":1}],
        "items":[{"account":"A1","subject":"Hallo","from":"Bea <b@example.org>","id":"<x@y>","time":1700000000.5,
        "unread":true}],"more":[]})");
    ASSERT_EQ(snapshot.accounts.size(), 1);
    EXPECT_EQ(snapshot.accounts[0], (MailIdentity { "A1", "Privat", { "a@example.org" }, 3, true }));
    ASSERT_EQ(snapshot.items.size(), 1);
    EXPECT_EQ(snapshot.items[0].from, "Bea <b@example.org>");
    EXPECT_EQ(snapshot.items[0].time, 1700000000.5);
    EXPECT_EQ(MailSnapshot::decode(snapshot.encode()), snapshot) << "encodes again under the same keys";
}

TEST(MailSnapshotDecode, AnyMissingOrMistypedKeyFailsTheWholeReply)
{
    const char* account = R"({"id":"A","name":"N","addresses":[],"unread":0,"inbox":false})";
    const char* item = R"({"account":"A","subject":"S","from":"F","id":"","time":1,"unread":false})";
    const auto reply = [](const QString& accounts, const QString& items) {
        return (QStringLiteral(R"({"accounts":[)") + accounts + QStringLiteral(R"(],"items":[)") + items
            + QStringLiteral("]}"))
            .toUtf8();
    };
    const QString a = QString::fromUtf8(account);
    const QString i = QString::fromUtf8(item);
    ASSERT_NO_THROW(MailSnapshot::decode(reply(a, i)));
    const QList<QByteArray> broken {
        reply(a, QString(i).replace(QStringLiteral(R"(,"time":1)"), QString())), // an item without "time"
        reply(a, QString(i).replace(QStringLiteral(R"("time":1)"), QStringLiteral(R"("time":"1")"))),
        reply(QString(a).replace(QStringLiteral(R"("unread":0)"), QStringLiteral(R"("unread":2.5)")), i),
        reply(QString(a).replace(QStringLiteral(R"("addresses":[])"), QStringLiteral(R"("addresses":[1])")), i),
        reply(QString(a).replace(QStringLiteral(R"("inbox":false)"), QStringLiteral(R"("inbox":0)")), i),
        reply(a, QStringLiteral("1")),
        R"({"accounts":[]})",
        "Absender nicht verfügbar",
        "",
    };
    for (const QByteArray& text : broken)
        EXPECT_EQ(failureOf([&text] { MailSnapshot::decode(text); }), MailBridge::unreachable()) << text.constData();
}

TEST(MailHeaderLink, EnclosesTheMessageIdAndEncodesAllButLettersMarksAndNumbers)
{
    const struct {
        const char* id;
        std::optional<QString> link;
    } cases[] = {
        { "abc", "message://%3Cabc%3E" },
        { "<abc>", "message://%3Cabc%3E" },
        { "<<abc>>", "message://%3Cabc%3E" },
        { "a.b@c d", "message://%3Ca%2Eb%40c%20d%3E" },
        { "grüße-1", "message://%3Cgrüße%2D1%3E" },
        { "a€", "message://%3Ca%E2%82%AC%3E" },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        MailHeader header;
        header.id = QString::fromUtf8(c.id);
        EXPECT_EQ(header.link(), c.link) << c.id;
    }
}

TEST(MailBridgeCut, NeverSplitsASurrogatePair)
{
    const QString face = QString::fromUtf8("😀");
    EXPECT_EQ(MailBridge::cut(QString(301, u'x'), 300), QString(300, u'x'));
    EXPECT_EQ(MailBridge::cut(QString(299, u'x') + face, 300), QString(299, u'x')) << "the pair would be cut";
    EXPECT_EQ(MailBridge::cut(QString(298, u'x') + face + u'y', 300), QString(298, u'x') + face);
}

TEST(MailBridgeRead, RunsTheFixedScriptWithTheSevenArguments)
{
    TestEnv env;
    QStringList got;
    simAutomation().answer(MailBridge::script(), [&got](const QStringList& arguments) {
        got = arguments;
        return QByteArray(R"({"accounts":[],"items":[]})");
    });
    MailBridge::read(QStringLiteral("list"), { QStringLiteral("a\"1"), QStringLiteral("ü") }, -3);
    EXPECT_EQ(got, (QStringList { "list", R"(["a\"1","ü"])", "-3" }));
    const QStringList call = simAutomation().calls().last();
    EXPECT_EQ(call.mid(0, 4), (QStringList { "-l", "JavaScript", "-e", MailBridge::script() }));
    EXPECT_EQ(call.size(), 7);
}

// The script in Node.js on a scripted Mail.
class MailScript : public ::testing::Test {
protected:
    static QJsonObject message(int n, double date = 0)
    {
        return QJsonObject { { "messageId", QStringLiteral("m%1@example.org").arg(n) },
            { "subject", QStringLiteral("Nachricht %1").arg(n) }, { "sender", "Bea <bea@example.org>" },
            { "date", date ? date : 1700000000000.0 - n * 1000.0 }, { "read", n % 2 == 0 } };
    }
    static QJsonArray messages(int count)
    {
        QJsonArray list;
        for (int n = 0; n < count; ++n)
            list.append(message(n));
        return list;
    }
    static QJsonObject account(const QString& id, QJsonArray boxes, bool enabled = true)
    {
        return QJsonObject { { "id", id }, { "name", QStringLiteral("Konto ") + id }, { "enabled", enabled },
            { "addresses", QJsonArray { id + QStringLiteral("@example.org") } }, { "mailboxes", boxes } };
    }
    static QJsonObject inbox(QJsonArray list, int unread = 0)
    {
        return QJsonObject { { "name", "INBOX" }, { "combined", true }, { "unread", unread }, { "messages", list } };
    }
    void setMail(const QJsonArray& accounts) { script.setMail(QJsonObject { { "accounts", accounts } }); }
    MailSnapshot read(const QString& mode, const QStringList& wanted, qint64 limit = 20)
    {
        return MailBridge::read(mode, wanted, limit);
    }

    TestEnv env;
    FakeOsascript script { env };
};

TEST_F(MailScript, ClampsTheLimit)
{
    setMail({ account("a", { inbox(messages(45)) }) });
    const struct {
        qint64 limit;
        qsizetype items;
    } cases[] = { { 0, 20 }, { -3, 1 }, { 55, 40 }, { 7, 7 } };
    for (const auto& c : cases)
        EXPECT_EQ(read("list", { "a" }, c.limit).items.size(), c.items) << c.limit;
}

TEST_F(MailScript, ListsEnabledAccountsAndReadsOnlySelectedInboxes)
{
    QJsonObject posteingang { { "name", "POSTEINGANG" }, { "unread", 2 }, { "messages", messages(2) } };
    setMail({
        account("a", { inbox(messages(3), 5) }),
        account("off", { inbox(messages(3)) }, false),
        account("p", { QJsonObject { { "name", "Archiv" } }, posteingang }),
        account("none", { QJsonObject { { "name", "Archiv" }, { "unread", 9 } } }),
        account("b", { inbox(messages(2), -4) }),
    });
    const MailSnapshot snapshot = read("list", { "a", "off", "p", "none" });
    QStringList ids;
    for (const MailIdentity& identity : snapshot.accounts)
        ids << identity.id;
    EXPECT_EQ(ids, (QStringList { "a", "p", "none", "b" })) << "a disabled account is absent";
    EXPECT_EQ(snapshot.accounts[0].unread, 5);
    EXPECT_TRUE(snapshot.accounts[1].inbox) << "the Posteingang fallback";
    EXPECT_EQ(snapshot.accounts[1].unread, 2);
    EXPECT_EQ(snapshot.accounts[2], (MailIdentity { "none", "Konto none", { "none@example.org" }, 0, false }));
    EXPECT_EQ(snapshot.accounts[3].unread, 0) << "never negative";
    QStringList accounts;
    for (const MailHeader& header : snapshot.items)
        accounts << header.account;
    EXPECT_EQ(accounts, (QStringList { "a", "a", "a", "p", "p" })) << "only selected inboxes, in Mail's order";
    EXPECT_EQ(snapshot.items[0],
        (MailHeader { "a", "Nachricht 0", "Bea <bea@example.org>", "m0@example.org", 1700000000.0, false, {} }));

    EXPECT_TRUE(read("accounts", { "a", "p" }).items.isEmpty()) << "accounts mode reads no messages";
}

TEST_F(MailScript, FillsAndCutsTheMessageTexts)
{
    QJsonObject bare { { "date", QJsonValue::Null }, { "read", true } };
    QJsonObject longer = message(1);
    longer["subject"] = QString(299, u'x') + QString::fromUtf8("😀") + QStringLiteral("rest");
    longer["sender"] = QString(250, u's');
    setMail({ account("a", { inbox({ bare, longer }) }) });
    const MailSnapshot snapshot = read("list", { "a" });
    ASSERT_EQ(snapshot.items.size(), 2);
    EXPECT_EQ(snapshot.items[0], (MailHeader { "a", "(Kein Betreff)", "", "", 0, false, {} }));
    EXPECT_EQ(snapshot.items[1].subject, QString(299, u'x')) << "the cut keeps the pair whole or drops it";
    EXPECT_EQ(snapshot.items[1].from, QString(200, u's'));
}

TEST_F(MailScript, AnUnreadableFirstMessageFailsTheRunALaterOneIsLeftOut)
{
    QJsonObject broken = message(9);
    broken["broken"] = true;
    setMail({ account("a", { inbox({ message(0), broken, message(2) }) }) });
    EXPECT_EQ(read("list", { "a" }).items.size(), 2);
    setMail({ account("a", { inbox({ broken, message(2) }) }) });
    EXPECT_EQ(failureOf([this] { read("list", { "a" }); }), MailBridge::unreachable());
}

TEST_F(MailScript, ADraftNeedsAnEnabledAccountWithThatAddress)
{
    setMail({ account("a", { inbox({}) }), account("off", { inbox({}) }, false) });
    EXPECT_EQ(failureOf([this] { read("draft", { "off", "off@example.org" }); }), MailBridge::unreachable());
    EXPECT_EQ(failureOf([this] { read("draft", { "a", "off@example.org" }); }), MailBridge::unreachable());
    EXPECT_TRUE(script.outgoing().isEmpty()) << "Mail stays unchanged";

    EXPECT_EQ(read("draft", { "a", "a@example.org" }), MailSnapshot {});
    EXPECT_EQ(script.outgoing(),
        (QJsonObject {
            { "outgoing", QJsonArray { QJsonObject { { "sender", "a@example.org" }, { "visible", true } } } },
            { "activated", true } }));
}

TEST_F(MailScript, AHangingRunIsKilledAndFails)
{
    script.setMail(QJsonObject { { "hang", true } });
    const double saved = MailBridge::timeLimit;
    MailBridge::timeLimit = 2;
    EXPECT_EQ(failureOf([this] { read("list", { "a" }); }), MailBridge::unreachable());
    MailBridge::timeLimit = saved;
    const qint64 pid = script.lastPid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) << "the script host is gone";
}

} // namespace
