#include "mail/internal/Maildir.h"

#include "base/Failure.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUtf8StringView>

#include <algorithm>

namespace {

// Header blocks longer than this are read no further.
constexpr qint64 headerLimit = 256 * 1024;

bool isMaildir(const QString& path)
{
    return QFileInfo(path + QStringLiteral("/cur")).isDir() && QFileInfo(path + QStringLiteral("/new")).isDir();
}

QString quoted(const QString& path)
{
    return QStringLiteral("„") + path + QStringLiteral("“");
}

QString plainText(const QByteArray& bytes)
{
    return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toLower();
    if (name == "us-ascii" || name == "ascii")
        return QString::fromLatin1(bytes);
    if (name == "utf-8" || name == "utf8")
        return plainText(bytes);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    // Encodings Qt does not know (windows-1252, iso-8859-15 …) are close enough to
    // Latin-1 for a subject line.
    return QString::fromLatin1(bytes);
}

QByteArray quotedPrintable(const QByteArray& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(value);
                i += 2;
            } else {
                bytes += c;
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The fields of one header block, names in lower case, folded lines joined.
QHash<QByteArray, QByteArray> headerFields(const QByteArray& block)
{
    QHash<QByteArray, QByteArray> fields;
    QByteArray name;
    QByteArray value;
    const auto keep = [&fields, &name, &value] {
        if (!name.isEmpty() && !fields.contains(name))
            fields.insert(name, value);
        name.clear();
        value.clear();
    };
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (!name.isEmpty())
                value += line;
            continue;
        }
        keep();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        name = line.left(colon).trimmed().toLower();
        value = line.mid(colon + 1);
    }
    keep();
    return fields;
}

QByteArray headerBlock(const QString& path, bool& readable)
{
    QFile file(path);
    readable = file.open(QIODevice::ReadOnly);
    QByteArray block;
    while (readable && block.size() < headerLimit) {
        const QByteArray line = file.readLine(headerLimit - block.size());
        if (line.isEmpty())
            break;
        block += line;
        if (line == "\n" || line == "\r\n")
            break;
    }
    return block;
}

// Seconds since 1970 of the Date field; else the delivery time at the start of
// the file's name; else the time the file was written.
double receivedAt(const QHash<QByteArray, QByteArray>& fields, const QFileInfo& info)
{
    QString date = QString::fromLatin1(fields.value("date")).simplified();
    static const QRegularExpression comment(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    date.remove(comment);
    const QDateTime parsed = QDateTime::fromString(date, Qt::RFC2822Date);
    if (parsed.isValid())
        return double(parsed.toMSecsSinceEpoch()) / 1000.0;
    const QString name = info.fileName();
    qsizetype digits = 0;
    while (digits < name.size() && name[digits].isDigit())
        ++digits;
    bool ok = false;
    const qint64 delivered = name.left(digits).toLongLong(&ok);
    if (ok && delivered > 0)
        return double(delivered);
    return double(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
}

// The flags after ":2," in a message file's name.
QString flags(const QString& name)
{
    const qsizetype info = name.lastIndexOf(QStringLiteral(":2,"));
    return info < 0 ? QString() : name.mid(info + 3);
}

struct Message {
    QString path;
    bool unread = false;
    double time = 0;
    QHash<QByteArray, QByteArray> fields;
};

// Every message of a Maildir but those marked for deletion, newest first.
QList<Message> messages(const QString& maildir)
{
    QList<Message> list;
    for (const char* sub : { "new", "cur" }) {
        const bool isNew = QByteArray(sub) == "new";
        QDir dir(maildir + QLatin1Char('/') + QLatin1String(sub));
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            const QString marks = flags(info.fileName());
            if (marks.contains(QLatin1Char('T')))
                continue;
            bool readable = false;
            const QByteArray block = headerBlock(info.filePath(), readable);
            // A message the mail program moved away meanwhile is passed over.
            if (!readable)
                continue;
            Message message;
            message.path = info.filePath();
            message.unread = isNew || !marks.contains(QLatin1Char('S'));
            message.fields = headerFields(block);
            message.time = receivedAt(message.fields, info);
            list.append(std::move(message));
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const Message& a, const Message& b) { return a.time > b.time; });
    return list;
}

// The bare address of a field such as "Name <a@b>" or "a@b".
QString bareAddress(const QString& field)
{
    const qsizetype open = field.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = field.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return field.mid(open + 1, close - open - 1).trimmed();
    return field.trimmed();
}

struct Account {
    QString id;
    QString inbox; // empty when none was found
};

QList<Account> accounts(const QString& folder)
{
    const QFileInfo root(folder);
    if (!root.exists())
        throw Failure(QStringLiteral("Der Mail-Ordner %1 wurde nicht gefunden.").arg(quoted(folder)));
    if (!root.isDir() || !root.isReadable())
        throw Failure(QStringLiteral("Der Mail-Ordner %1 ist nicht lesbar.").arg(quoted(folder)));
    if (isMaildir(folder))
        return { { root.fileName(), folder } };
    QList<Account> list;
    static const QRegularExpression inboxName(
        QStringLiteral("^(inbox|posteingang)$"), QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        Account account { entry.fileName(), QString() };
        if (isMaildir(entry.filePath())) {
            account.inbox = entry.filePath();
        } else {
            const QFileInfoList boxes
                = QDir(entry.filePath())
                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& box : boxes) {
                if (inboxName.match(box.fileName()).hasMatch() && isMaildir(box.filePath())) {
                    account.inbox = box.filePath();
                    break;
                }
            }
        }
        list.append(account);
    }
    return list;
}

} // namespace

namespace Maildir {

QString headerText(const QByteArray& raw)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="));
    // Encoded words are found in the Latin-1 view of the bytes, so that offsets are bytes.
    const QString view = QString::fromLatin1(raw);
    QString text;
    qsizetype at = 0;
    bool afterWord = false;
    QRegularExpressionMatchIterator it = word.globalMatch(view);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray between = raw.mid(at, match.capturedStart() - at);
        // Blanks between two encoded words are not part of the text.
        if (!(afterWord && between.trimmed().isEmpty()))
            text += plainText(between);
        QByteArray charset = match.captured(1).toLatin1();
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star); // a language tag (RFC 2231)
        const QByteArray encoded = match.captured(3).toLatin1();
        const QByteArray bytes = match.captured(2).toUpper() == QStringLiteral("B") ? QByteArray::fromBase64(encoded)
                                                                                    : quotedPrintable(encoded);
        text += decodeCharset(bytes, charset);
        at = match.capturedEnd();
        afterWord = true;
    }
    text += plainText(raw.mid(at));
    return text.simplified();
}

MailSnapshot read(const QString& folder, const QString& mode, const QStringList& wanted, qint64 limit)
{
    if (limit == 0)
        limit = 20;
    limit = std::clamp<qint64>(limit, 1, 40);
    MailSnapshot snapshot;
    for (const Account& account : accounts(folder)) {
        QList<Message> inbox = account.inbox.isEmpty() ? QList<Message>() : messages(account.inbox);
        const qsizetype count = std::min<qsizetype>(inbox.size(), limit);
        // The addresses mail was delivered to, newest first.
        QStringList addresses;
        for (qsizetype i = 0; i < count; ++i) {
            for (const QByteArray& name : { QByteArray("delivered-to"), QByteArray("x-original-to") }) {
                const QString address = bareAddress(headerText(inbox[i].fields.value(name)));
                if (!address.isEmpty() && !addresses.contains(address))
                    addresses.append(address);
            }
        }
        if (mode == QLatin1String("draft")) {
            if (wanted.size() != 2 || account.id != wanted[0] || !addresses.contains(wanted[1]))
                continue;
            if (!workspace().openUrl(QUrl(QStringLiteral("mailto:"))))
                throw Failure(QStringLiteral("Kein E-Mail-Programm zum Verfassen gefunden."));
            return {};
        }
        MailIdentity identity;
        identity.id = account.id;
        identity.name = account.id;
        identity.addresses = addresses;
        identity.inbox = !account.inbox.isEmpty();
        identity.unread = std::count_if(inbox.begin(), inbox.end(), [](const Message& m) { return m.unread; });
        snapshot.accounts.append(identity);
        if (!identity.inbox || mode != QLatin1String("list") || !wanted.contains(account.id))
            continue;
        for (qsizetype i = 0; i < count; ++i) {
            const Message& message = inbox[i];
            MailHeader header;
            header.account = account.id;
            header.id = headerText(message.fields.value("message-id"));
            const QString subject = headerText(message.fields.value("subject"));
            header.subject = MailBridge::cut(subject.isEmpty() ? QStringLiteral("(Kein Betreff)") : subject, 300);
            header.from = MailBridge::cut(headerText(message.fields.value("from")), 200);
            header.time = message.time;
            header.unread = message.unread;
            header.file = message.path;
            snapshot.items.append(header);
        }
    }
    if (mode == QLatin1String("draft"))
        throw Failure(QStringLiteral("Diese Absenderadresse hat kein Konto im Mail-Ordner."));
    return snapshot;
}

} // namespace Maildir
