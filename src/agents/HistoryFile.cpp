#include "agents/HistoryFile.h"

#include "base/Failure.h"
#include "base/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace HistoryFile {

namespace {

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::generic_category().message(code).c_str());
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// JSON strings are escaped on the UTF-8 bytes: every byte that needs it is ASCII.
void appendString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray bytes = text.toUtf8();
    out.append('"');
    qsizetype clean = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(bytes.constData() + clean, i - clean);
        clean = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    out.append(bytes.constData() + clean, bytes.size() - clean);
    out.append('"');
}

void appendMember(QByteArray& out, const char* key, const QString& value)
{
    out.append('"');
    out.append(key);
    out.append("\":");
    appendString(out, value);
    out.append(',');
}

std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QUuid> uuidAt(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> text = stringAt(object, key);
    if (!text)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// A key that may be missing must still have the right type when it is there.
bool optionalString(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    if (!object.contains(key))
        return true;
    into = stringAt(object, key);
    return into.has_value();
}

std::optional<Line> decodeLine(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = uuidAt(object, QStringLiteral("id"));
    const QJsonValue me = object.value(QStringLiteral("me"));
    const std::optional<QString> text = stringAt(object, QStringLiteral("text"));
    if (!id || !me.isBool() || !text)
        return std::nullopt;
    return Line { *id, me.toBool(), *text };
}

std::optional<Conversation> decodeConversation(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Conversation conversation;
    const std::optional<QUuid> id = uuidAt(object, QStringLiteral("id"));
    const std::optional<QUuid> ticket = uuidAt(object, QStringLiteral("terminalTicket"));
    if (!id || !ticket)
        return std::nullopt;
    conversation.id = *id;
    conversation.terminalTicket = *ticket;
    const std::pair<const char*, QString*> texts[] = {
        { "profile", &conversation.profile },
        { "homePath", &conversation.homePath },
        { "provider", &conversation.provider },
        { "title", &conversation.title },
        { "model", &conversation.model },
        { "draft", &conversation.draft },
        { "detail", &conversation.detail },
        { "terminal", &conversation.terminal },
    };
    for (const auto& [key, field] : texts) {
        const std::optional<QString> text = stringAt(object, QString::fromLatin1(key));
        if (!text)
            return std::nullopt;
        *field = *text;
    }
    std::optional<QString> attachment, run;
    if (!optionalString(object, QStringLiteral("thread"), conversation.thread)
        || !optionalString(object, QStringLiteral("agentID"), conversation.agentID)
        || !optionalString(object, QStringLiteral("attachment"), attachment)
        || !optionalString(object, QStringLiteral("run"), run))
        return std::nullopt;
    if (attachment)
        conversation.attachment = QUrl(*attachment);
    if (run) {
        conversation.run = QUuid::fromString(*run);
        if (conversation.run->isNull())
            return std::nullopt;
    }
    const QJsonValue lines = object.value(QStringLiteral("lines"));
    if (!lines.isArray())
        return std::nullopt;
    for (const QJsonValue& entry : lines.toArray()) {
        std::optional<Line> line = decodeLine(entry);
        if (!line)
            return std::nullopt;
        conversation.lines.append(std::move(*line));
    }
    return conversation;
}

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(systemText(errno));
        }
        done += n;
    }
}

// The rename itself is durable only once the folder's entry is on disk.
void syncFolder(const QString& folder)
{
    const UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.constData(), to.constData()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
}

} // namespace

QList<Conversation> kept(const QList<Conversation>& list)
{
    QList<Conversation> chosen;
    for (const Conversation& conversation : list)
        if (!conversation.agentID)
            chosen.append(conversation);
    if (chosen.size() > keptConversations)
        chosen = chosen.mid(chosen.size() - keptConversations);
    for (Conversation& conversation : chosen) {
        conversation.attachment.reset();
        conversation.run.reset();
        conversation.terminal.clear();
        conversation.detail.clear();
        if (conversation.lines.size() > keptLines)
            conversation.lines = conversation.lines.mid(conversation.lines.size() - keptLines);
    }
    return chosen;
}

QByteArray encode(const QList<Conversation>& list)
{
    QByteArray out;
    qsizetype estimate = 2;
    for (const Conversation& conversation : list) {
        estimate += 400 + conversation.draft.size();
        for (const Line& line : conversation.lines)
            estimate += 70 + line.text.size() * 3 / 2;
    }
    out.reserve(estimate);
    out.append('[');
    for (qsizetype c = 0; c < list.size(); ++c) {
        const Conversation& conversation = list[c];
        if (c > 0)
            out.append(',');
        out.append('{');
        appendMember(out, "id", uuidText(conversation.id));
        appendMember(out, "profile", conversation.profile);
        appendMember(out, "homePath", conversation.homePath);
        appendMember(out, "provider", conversation.provider);
        appendMember(out, "title", conversation.title);
        appendMember(out, "model", conversation.model);
        if (conversation.thread)
            appendMember(out, "thread", *conversation.thread);
        appendMember(out, "draft", conversation.draft);
        if (conversation.agentID)
            appendMember(out, "agentID", *conversation.agentID);
        appendMember(out, "detail", conversation.detail);
        if (conversation.attachment)
            appendMember(out, "attachment", conversation.attachment->toString(QUrl::FullyEncoded));
        if (conversation.run)
            appendMember(out, "run", uuidText(*conversation.run));
        appendMember(out, "terminal", conversation.terminal);
        appendMember(out, "terminalTicket", uuidText(conversation.terminalTicket));
        out.append("\"lines\":[");
        for (qsizetype l = 0; l < conversation.lines.size(); ++l) {
            const Line& line = conversation.lines[l];
            if (l > 0)
                out.append(',');
            out.append("{\"id\":\"");
            out.append(uuidText(line.id).toLatin1());
            out.append(line.me ? "\",\"me\":true,\"text\":" : "\",\"me\":false,\"text\":");
            appendString(out, line.text);
            out.append('}');
        }
        out.append("]}");
    }
    out.append(']');
    return out;
}

std::optional<QList<Conversation>> decode(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Conversation> list;
    const QJsonArray array = document.array();
    list.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<Conversation> conversation = decodeConversation(value);
        if (!conversation)
            return std::nullopt;
        list.append(std::move(*conversation));
    }
    return list;
}

void write(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray temporary
        = QFile::encodeName(path + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(12));
    UniqueFd fd(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        throw Failure(systemText(errno));
    try {
        // The mode asked for at creation is narrowed by the umask, never widened.
        if (::fchmod(fd.get(), 0600) != 0)
            throw Failure(systemText(errno));
        writeAll(fd.get(), bytes);
        if (::fsync(fd.get()) != 0)
            throw Failure(systemText(errno));
        if (::close(fd.release()) != 0)
            throw Failure(systemText(errno));
        if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
            throw Failure(systemText(errno));
    } catch (...) {
        fd.reset();
        ::unlink(temporary.constData());
        throw;
    }
    syncFolder(folder);
}

void moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    struct stat info;
    if (::lstat(from.constData(), &info) != 0 && errno == ENOENT)
        return;
    int error = 0;
    for (int n = 1; n <= 9; ++n) {
        const QString name = path + (n == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(n));
        if (renameWithoutReplacing(from, QFile::encodeName(name), error)) {
            syncFolder(QFileInfo(path).absolutePath());
            return;
        }
        if (error == ENOENT)
            return; // gone meanwhile: nothing left to keep
        if (error != EEXIST)
            break;
    }
    throw Failure(systemText(error));
}

} // namespace HistoryFile
