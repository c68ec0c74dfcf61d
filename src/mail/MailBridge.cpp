/*
 * Delivers mail accounts and inbox messages as a snapshot, taken from Apple Mail through a script
 * run by osascript or, where automation is not available, from a local mail folder. The script
 * prints JSON, which a strict decoder turns into the snapshot. The small readers below throw on a
 * missing or mistyped key, and the decoder turns that into the same user message as a failed
 * script run. Headers can also build a link that opens their message.
 */
#include "mail/MailBridge.h"

#include "base/Failure.h"
#include "base/Queues.h"
#include "mail/MailPrefs.h"
#include "mail/internal/Maildir.h"
#include "platform/Automation.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace {

// Decoding stops at the first key that is missing or of another type.
struct Undecodable { };

// The caller owns the slot and gets back a reference to it, so it can test the type and then read
// the value from its own variable. A JSON null passes here and fails at the caller's type check.
const QJsonValue& required(const QJsonObject& object, const char* key, QJsonValue& slot)
{
    slot = object.value(QLatin1String(key));
    if (slot.isUndefined())
        throw Undecodable {};
    return slot;
}

QString text(const QJsonObject& object, const char* key)
{
    QJsonValue value;
    if (!required(object, key, value).isString())
        throw Undecodable {};
    return value.toString();
}

QStringList texts(const QJsonObject& object, const char* key)
{
    QJsonValue value;
    if (!required(object, key, value).isArray())
        throw Undecodable {};
    QStringList list;
    for (const QJsonValue& entry : value.toArray()) {
        // A single entry of another type rejects the whole object rather than being skipped.
        if (!entry.isString())
            throw Undecodable {};
        list.append(entry.toString());
    }
    return list;
}

bool flag(const QJsonObject& object, const char* key)
{
    QJsonValue value;
    if (!required(object, key, value).isBool())
        throw Undecodable {};
    return value.toBool();
}

double number(const QJsonObject& object, const char* key)
{
    QJsonValue value;
    if (!required(object, key, value).isDouble())
        throw Undecodable {};
    return value.toDouble();
}

// A JSON number without a fraction that fits the integer.
qint64 integer(const QJsonObject& object, const char* key)
{
    const double value = number(object, key);
    // The limit lies just below 2^53, up to which a double holds whole numbers exactly, so the
    // cast loses nothing. 3.0 becomes 3, while 3.5 throws.
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e15)
        throw Undecodable {};
    return static_cast<qint64>(value);
}

QJsonArray list(const QJsonObject& object, const char* key)
{
    QJsonValue value;
    if (!required(object, key, value).isArray())
        throw Undecodable {};
    return value.toArray();
}

QJsonObject object(const QJsonValue& value)
{
    if (!value.isObject())
        throw Undecodable {};
    return value.toObject();
}

// Letters, marks and numbers of any script stay readable in the link. Everything else, including
// ".", "-" and "@", is percent-encoded by the caller.
bool keptInLink(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> MailHeader::link() const
{
    if (id.isEmpty())
        return std::nullopt;
    qsizetype first = 0;
    qsizetype last = id.size();
    // The bound on last matters for an id made of brackets alone: first reaches last, and the
    // middle is empty.
    while (first < last && (id[first] == u'<' || id[first] == u'>'))
        ++first;
    while (last > first && (id[last - 1] == u'<' || id[last - 1] == u'>'))
        --last;
    const QString enclosed = QStringLiteral("<") + id.mid(first, last - first) + QStringLiteral(">");
    // A lone surrogate has no UTF-8 form: no link.
    for (qsizetype i = 0; i < enclosed.size(); ++i) {
        const QChar unit = enclosed[i];
        // A high surrogate followed by a low one is a valid pair and is stepped over as a whole.
        // Any other surrogate, including a low one that comes first, stands alone.
        if (unit.isHighSurrogate() && i + 1 < enclosed.size() && enclosed[i + 1].isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return std::nullopt;
    }
    QString encoded;
    // Going by code points rather than UTF-16 units keeps a surrogate pair together, so it is
    // classified and encoded as one character.
    const QList<uint> codes = enclosed.toUcs4();
    for (const uint value : codes) {
        const char32_t code = char32_t(value);
        const QString character = QString::fromUcs4(&code, 1);
        if (keptInLink(code)) {
            encoded += character;
            continue;
        }
        const QByteArray bytes = character.toUtf8();
        // Each UTF-8 byte becomes "%" and two hex digits, so "€" turns into %E2%82%AC. The cast to
        // uchar keeps bytes from 0x80 up from becoming huge numbers, and the zero padding gives
        // %0A instead of %A.
        for (const char byte : bytes)
            encoded += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("message://") + encoded;
}

// All or nothing: broken JSON, a missing key or a wrong type anywhere throws a Failure, and no
// partial snapshot is returned. Unknown extra keys are ignored.
MailSnapshot MailSnapshot::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Failure(MailBridge::unreachable());
    try {
        const QJsonObject root = document.object();
        MailSnapshot snapshot;
        // Both lists must be present but may be empty, which is how the script answers after
        // opening a draft.
        const QJsonArray accounts = list(root, "accounts");
        const QJsonArray items = list(root, "items");
        for (const QJsonValue& entry : accounts) {
            const QJsonObject account = object(entry);
            MailIdentity identity;
            identity.id = text(account, "id");
            identity.name = text(account, "name");
            identity.addresses = texts(account, "addresses");
            identity.unread = integer(account, "unread");
            identity.inbox = flag(account, "inbox");
            snapshot.accounts.append(identity);
        }
        for (const QJsonValue& entry : items) {
            const QJsonObject item = object(entry);
            MailHeader header;
            header.account = text(item, "account");
            header.subject = text(item, "subject");
            header.from = text(item, "from");
            header.id = text(item, "id");
            // Read as a plain number because the script divides milliseconds by 1000, which can
            // leave a fraction.
            header.time = number(item, "time");
            header.unread = flag(item, "unread");
            snapshot.items.append(header);
        }
        return snapshot;
    } catch (const Undecodable&) {
        // Undecodable is private to this code, so it is exchanged here for the Failure that
        // callers can show.
        throw Failure(MailBridge::unreachable());
    }
}

// Writes the same keys that decode requires. A new field has to be added here, in decode and in
// the script's output, or decoding will reject the data.
QByteArray MailSnapshot::encode() const
{
    QJsonArray accountList;
    for (const MailIdentity& account : accounts)
        accountList.append(QJsonObject { { QStringLiteral("id"), account.id }, { QStringLiteral("name"), account.name },
            { QStringLiteral("addresses"), QJsonArray::fromStringList(account.addresses) },
            { QStringLiteral("unread"), account.unread }, { QStringLiteral("inbox"), account.inbox } });
    QJsonArray itemList;
    for (const MailHeader& item : items)
        itemList.append(
            QJsonObject { { QStringLiteral("account"), item.account }, { QStringLiteral("subject"), item.subject },
                { QStringLiteral("from"), item.from }, { QStringLiteral("id"), item.id },
                { QStringLiteral("time"), item.time }, { QStringLiteral("unread"), item.unread } });
    return QJsonDocument(
        QJsonObject { { QStringLiteral("accounts"), accountList }, { QStringLiteral("items"), itemList } })
        .toJson(QJsonDocument::Compact);
}

namespace MailBridge {

double timeLimit = 60;

QString unreachable()
{
    return QStringLiteral("Apple Mail ist nicht erreichbar. Bitte Mail öffnen und Delvane unter Datenschutz & "
                          "Sicherheit → Automation den Zugriff auf Mail erlauben.");
}

// For each enabled account the script looks for the inbox by account id among the combined inbox's
// mailboxes, then by name among the account's own. It lists messages only in mode "list" and for
// accounts named in wanted. In mode "draft", wanted holds an account id and a sender address; the
// script opens a visible draft and returns empty lists, or throws if no enabled account matches.
const QString& script()
{
    // A limit of 0 or one that is no number becomes 20, and others are clamped to 1 to 40, so 100
    // gives 40 and -5 gives 1. An error on an account's first message ends the run, while one on a
    // later message skips only that message.
    static const QString text = QStringLiteral(R"JXA(function run(argv) {
  var Mail = Application("com.apple.mail");
  var mode = String(argv[0]);
  var wanted = JSON.parse(argv[1]);
  var limit = Number(argv[2]);
  if (limit === 0 || isNaN(limit)) limit = 20;
  limit = Math.max(1, Math.min(40, limit));
  function cut(text, units) {
    if (text.length <= units) return text;
    var last = text.charCodeAt(units - 1);
    return text.slice(0, last >= 0xD800 && last <= 0xDBFF ? units - 1 : units);
  }
  var accounts = [];
  var items = [];
  var combined = Mail.inbox.mailboxes();
  var all = Mail.accounts();
  for (var a = 0; a < all.length; a++) {
    var account = all[a];
    if (!account.enabled()) continue;
    var id = String(account.id());
    var addresses = (account.emailAddresses() || []).map(String);
    if (mode === "draft") {
      if (id !== wanted[0] || addresses.indexOf(wanted[1]) < 0) continue;
      var draft = Mail.OutgoingMessage({ sender: wanted[1], visible: true });
      Mail.outgoingMessages.push(draft);
      Mail.activate();
      return JSON.stringify({ accounts: [], items: [] });
    }
    var inbox = null;
    for (var b = 0; b < combined.length && !inbox; b++) {
      try {
        if (String(combined[b].account().id()) === id) inbox = combined[b];
      } catch (e) {}
    }
    if (!inbox) {
      var own = account.mailboxes();
      for (var c = 0; c < own.length && !inbox; c++) {
        try {
          if (/^(inbox|posteingang)$/i.test(String(own[c].name()))) inbox = own[c];
        } catch (e) {}
      }
    }
    var unread = 0;
    if (inbox) {
      try {
        unread = Number(inbox.unreadCount());
        if (isNaN(unread) || unread < 0) unread = 0;
      } catch (e) {
        unread = 0;
      }
    }
    accounts.push({ id: id, name: String(account.name()), addresses: addresses, unread: unread, inbox: !!inbox });
    if (!inbox || mode !== "list" || wanted.indexOf(id) < 0) continue;
    var messages = inbox.messages;
    var n = Math.min(limit, messages.length);
    for (var i = 0; i < n; i++) {
      try {
        var message = messages[i];
        var messageId = message.messageId();
        var subject = message.subject();
        var sender = message.sender();
        var time = Number(message.dateReceived()) / 1000;
        var read = message.readStatus();
        items.push({
          account: id,
          id: messageId ? String(messageId) : "",
          subject: cut(subject ? String(subject) : "(Kein Betreff)", 300),
          from: cut(sender ? String(sender) : "", 200),
          time: isNaN(time) ? 0 : time,
          unread: !read
        });
      } catch (e) {
        if (i === 0) throw e;
      }
    }
  }
  if (mode === "draft") throw new Error("Absender nicht verfügbar");
  return JSON.stringify({ accounts: accounts, items: items });
})JXA");
    return text;
}

// Both sources take the same mode, wanted list and limit and return the same type, so callers need
// not know which one answered.
MailSnapshot read(const QString& mode, const QStringList& wanted, qint64 limit)
{
    if (!automation().available())
        return Maildir::read(MailPrefs::mailFolder.value(), mode, wanted, limit);
    // The list travels as one argument in JSON form, which the script parses again, so spaces or
    // quotes in an entry do no harm.
    const QString wantedText
        = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(wanted)).toJson(QJsonDocument::Compact));
    // What follows the script text reaches its run function as argv, so mode, list and limit must
    // stay in this order.
    const QStringList arguments { QStringLiteral("-l"), QStringLiteral("JavaScript"), QStringLiteral("-e"), script(),
        mode, wantedText, QString::number(limit) };
    QByteArray output;
    try {
        output = automation().osascript(arguments, timeLimit);
    } catch (const std::exception&) {
        // What osascript says (the script's own texts among it) is not for the user.
        throw Failure(unreachable());
    }
    // Decoding sits outside the try block because it already throws a Failure with the same text.
    return MailSnapshot::decode(output);
}

void add()
{
    // The mail of this desktop is its local mail folder: it opens in the file
    // manager; without one, the mail program starts.
    const QString folder = MailPrefs::mailFolder.value();
    if (QFileInfo(folder).isDir() && workspace().openFile(folder))
        return;
    // Also reached when the folder exists but could not be opened.
    workspace().openUrl(QUrl(QStringLiteral("mailto:")));
}

QString cut(const QString& text, int units)
{
    if (text.size() <= units)
        return text;
    // The cut never leaves half a surrogate pair. With units 3, "ab" followed by an emoji has a
    // high surrogate at index 2, so only "ab" is kept. The test for units above 0 avoids reading
    // index -1.
    const qsizetype kept = units > 0 && text[units - 1].isHighSurrogate() ? units - 1 : units;
    return text.left(kept);
}

} // namespace MailBridge
