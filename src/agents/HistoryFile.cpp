#include "agents/internal/HistoryFile.h"

#include "base/BoundedFile.h"
#include "base/CheckedFile.h"
#include "base/Failure.h"
#include "base/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HistoryFile {

namespace {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// One pass from UTF-16 to escaped UTF-8, straight into the output's room: at most
// six bytes for one unit (an escaped control character). A lone half of a
// surrogate pair stands for nothing and becomes U+FFFD.
void appendString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype at = out.size();
    out.resize(at + text.size() * 6 + 2);
    char* o = out.data() + at;
    *o++ = '"';
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = u + text.size();
    while (u < end) {
        char32_t c = *u++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = char(c);
                continue;
            }
            *o++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *o++ = char(c);
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 15];
            }
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
            continue;
        }
        if (c >= 0xd800 && c <= 0xdfff) {
            if (c <= 0xdbff && u < end && *u >= 0xdc00 && *u <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(*u++) - 0xdc00);
                *o++ = char(0xf0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3f));
                *o++ = char(0x80 | ((c >> 6) & 0x3f));
                *o++ = char(0x80 | (c & 0x3f));
                continue;
            }
            c = 0xfffd;
        }
        *o++ = char(0xe0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3f));
        *o++ = char(0x80 | (c & 0x3f));
    }
    *o++ = '"';
    out.truncate(o - out.constData());
}

void appendMember(QByteArray& out, const char* key, const QString& value)
{
    out.append('"');
    out.append(key);
    out.append("\":");
    appendString(out, value);
    out.append(',');
}

// A strict reader of the file's JSON, straight into conversations: a general JSON
// document of several megabytes built first and copied out afterwards costs many
// times the file's own reading.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : p_(bytes.constData())
        , end_(bytes.constData() + bytes.size())
    {
    }
    Reader(const char* begin, const char* end)
        : p_(begin)
        , end_(end)
    {
    }

    // The conversations are read side by side, each on a thread of its own
    // when there are several: the outline of the array is found first, by a
    // pass that only follows strings and brackets; every piece is then read
    // (and checked) whole by itself.
    std::optional<QList<Conversation>> conversations()
    {
        std::vector<std::pair<const char*, const char*>> pieces;
        if (!outline(pieces))
            return std::nullopt;
        std::vector<std::optional<Conversation>> read(pieces.size());
        auto readPiece = [&](size_t i) {
            Reader piece(pieces[i].first, pieces[i].second);
            read[i] = piece.readConversation();
            piece.skipSpace();
            if (piece.p_ != piece.end_)
                read[i].reset();
        };
        const size_t threads
            = std::min<size_t>({ pieces.size(), std::max(1u, std::thread::hardware_concurrency()), 8 });
        if (threads <= 1 || std::size_t(end_ - p_) < (1u << 20)) {
            for (size_t i = 0; i < pieces.size(); ++i)
                readPiece(i);
        } else {
            std::atomic<size_t> next { 0 };
            auto work = [&] {
                for (size_t i = next++; i < pieces.size(); i = next++)
                    readPiece(i);
            };
            std::vector<std::thread> helpers;
            helpers.reserve(threads - 1);
            for (size_t t = 1; t < threads; ++t)
                helpers.emplace_back(work);
            work();
            for (std::thread& helper : helpers)
                helper.join();
        }
        QList<Conversation> list;
        list.reserve(qsizetype(read.size()));
        for (std::optional<Conversation>& conversation : read) {
            if (!conversation)
                return std::nullopt;
            list.append(std::move(*conversation));
        }
        return list;
    }

private:
    static constexpr int depthLimit = 64;

    // The spans of the top-level array's elements; false when the bytes are no
    // array of objects. Strings are skipped, not read: each piece's own reading
    // checks them.
    bool outline(std::vector<std::pair<const char*, const char*>>& pieces)
    {
        if (!expect('['))
            return false;
        if (!peekIs(']')) {
            do {
                skipSpace();
                if (p_ >= end_ || *p_ != '{')
                    return false;
                const char* start = p_;
                int depth = 0;
                while (p_ < end_) {
                    const char c = *p_;
                    if (c == '"') {
                        for (++p_; p_ < end_ && *p_ != '"'; ++p_)
                            if (*p_ == '\\' && p_ + 1 < end_)
                                ++p_;
                        if (p_ >= end_)
                            return false;
                    } else if (c == '{' || c == '[') {
                        ++depth; // how deep is checked where each piece is read
                    } else if (c == '}' || c == ']') {
                        if (--depth == 0) {
                            ++p_;
                            break;
                        }
                    }
                    ++p_;
                }
                if (depth != 0)
                    return false;
                pieces.emplace_back(start, p_);
            } while (expect(','));
        }
        if (!expect(']'))
            return false;
        skipSpace();
        return p_ == end_;
    }

    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool peekIs(char c)
    {
        skipSpace();
        return p_ < end_ && *p_ == c;
    }
    // Takes `c` when it comes next.
    bool expect(char c)
    {
        if (!peekIs(c))
            return false;
        ++p_;
        return true;
    }
    bool word(const char* text)
    {
        const size_t n = std::strlen(text);
        if (size_t(end_ - p_) < n || std::memcmp(p_, text, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // One escape at `q` (after its backslash), written to `o`; both move on. The
    // output of an escape is never longer than the escape itself.
    bool escape(const char*& q, const char* stop, char*& o)
    {
        if (q >= stop)
            return false;
        const char c = *q++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *o++ = c;
            return true;
        case 'b':
            *o++ = '\b';
            return true;
        case 'f':
            *o++ = '\f';
            return true;
        case 'n':
            *o++ = '\n';
            return true;
        case 'r':
            *o++ = '\r';
            return true;
        case 't':
            *o++ = '\t';
            return true;
        case 'u': {
            std::optional<char32_t> unit = hex4(q, stop);
            if (!unit)
                return false;
            char32_t code = *unit;
            if (code >= 0xd800 && code <= 0xdbff && stop - q >= 6 && q[0] == '\\' && q[1] == 'u') {
                const char* low = q + 2;
                const std::optional<char32_t> second = hex4(low, stop);
                if (second && *second >= 0xdc00 && *second <= 0xdfff) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (*second - 0xdc00);
                    q = low;
                }
            }
            if (code >= 0xd800 && code <= 0xdfff)
                code = 0xfffd; // half a pair stands for nothing
            o = utf8(o, code);
            return true;
        }
        default:
            return false;
        }
    }
    static std::optional<char32_t> hex4(const char*& q, const char* stop)
    {
        if (stop - q < 4)
            return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(q[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + char32_t(digit);
        }
        q += 4;
        return value;
    }
    static char* utf8(char* o, char32_t c)
    {
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *o++ = char(0xe0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        } else {
            *o++ = char(0xf0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3f));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        }
        return o;
    }
    // The bytes between the quotes, escapes resolved; strictly UTF-8.
    std::optional<QString> string()
    {
        if (!expect('"'))
            return std::nullopt;
        const char* start = p_;
        bool escaped = false;
        while (p_ < end_ && *p_ != '"') {
            if (static_cast<unsigned char>(*p_) < 0x20)
                return std::nullopt;
            if (*p_ == '\\') {
                escaped = true;
                ++p_;
                if (p_ >= end_)
                    return std::nullopt;
            }
            ++p_;
        }
        if (p_ >= end_)
            return std::nullopt;
        const char* stop = p_++;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text;
        if (!escaped) {
            text = decoder.decode(QByteArrayView(start, stop - start));
        } else {
            QByteArray bytes(stop - start, Qt::Uninitialized);
            char* o = bytes.data();
            for (const char* q = start; q < stop;) {
                const char* slash = static_cast<const char*>(std::memchr(q, '\\', size_t(stop - q)));
                const char* plain = slash ? slash : stop;
                std::memcpy(o, q, size_t(plain - q));
                o += plain - q;
                q = plain;
                if (!slash)
                    break;
                ++q;
                if (!escape(q, stop, o))
                    return std::nullopt;
            }
            bytes.truncate(o - bytes.constData());
            text = decoder.decode(bytes);
        }
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    std::optional<QUuid> uuid()
    {
        const std::optional<QString> text = string();
        if (!text)
            return std::nullopt;
        const QUuid id = QUuid::fromString(*text);
        if (id.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
            return std::nullopt;
        return id;
    }
    bool number()
    {
        const char* start = p_;
        if (p_ < end_ && *p_ == '-')
            ++p_;
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else {
            if (p_ >= end_ || *p_ < '1' || *p_ > '9')
                return false;
            while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_)))
                ++p_;
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ >= end_ || !std::isdigit(static_cast<unsigned char>(*p_)))
                return false;
            while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_)))
                ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ >= end_ || !std::isdigit(static_cast<unsigned char>(*p_)))
                return false;
            while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_)))
                ++p_;
        }
        return p_ > start;
    }
    // Any value, read for its well-formedness only (keys the format does not know).
    bool skipValue(int depth)
    {
        if (depth > depthLimit)
            return false;
        skipSpace();
        if (p_ >= end_)
            return false;
        switch (*p_) {
        case '"':
            return string().has_value();
        case '{':
            ++p_;
            if (expect('}'))
                return true;
            do {
                if (!string() || !expect(':') || !skipValue(depth + 1))
                    return false;
            } while (expect(','));
            return expect('}');
        case '[':
            ++p_;
            if (expect(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (expect(','));
            return expect(']');
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }
    // Reads an object, handing each key to `member`, which reads the value.
    template <class Member> bool object(Member member)
    {
        if (!expect('{'))
            return false;
        if (expect('}'))
            return true;
        do {
            const std::optional<QString> key = string();
            if (!key || !expect(':') || !member(*key))
                return false;
        } while (expect(','));
        return expect('}');
    }
    bool text(QString& into)
    {
        std::optional<QString> value = string();
        if (!value)
            return false;
        into = std::move(*value);
        return true;
    }
    bool optionalText(std::optional<QString>& into)
    {
        into = string();
        return into.has_value();
    }

    std::optional<Line> readLine()
    {
        Line line;
        int found = 0;
        const bool ok = object([&](const QString& key) {
            if (key == QLatin1String("id")) {
                const std::optional<QUuid> id = uuid();
                line.id = id.value_or(QUuid());
                found |= 1;
                return id.has_value();
            }
            if (key == QLatin1String("me")) {
                skipSpace();
                found |= 2;
                if (word("true"))
                    line.me = true;
                else if (word("false"))
                    line.me = false;
                else
                    return false;
                return true;
            }
            if (key == QLatin1String("text")) {
                found |= 4;
                return text(line.text);
            }
            return skipValue(1);
        });
        if (!ok || found != 7)
            return std::nullopt;
        return line;
    }

    std::optional<Conversation> readConversation()
    {
        Conversation c;
        std::optional<QString> attachment, run;
        unsigned found = 0;
        const std::pair<const char*, QString*> texts[] = {
            { "profile", &c.profile },
            { "homePath", &c.homePath },
            { "provider", &c.provider },
            { "title", &c.title },
            { "model", &c.model },
            { "draft", &c.draft },
            { "detail", &c.detail },
            { "terminal", &c.terminal },
        };
        const bool ok = object([&](const QString& key) {
            for (size_t i = 0; i < std::size(texts); ++i)
                if (key == QLatin1String(texts[i].first)) {
                    found |= 1u << i;
                    return text(*texts[i].second);
                }
            if (key == QLatin1String("id") || key == QLatin1String("terminalTicket")) {
                const bool isID = key == QLatin1String("id");
                found |= isID ? 1u << 8 : 1u << 9;
                const std::optional<QUuid> id = uuid();
                (isID ? c.id : c.terminalTicket) = id.value_or(QUuid());
                return id.has_value();
            }
            if (key == QLatin1String("lines")) {
                found |= 1u << 10;
                if (!expect('['))
                    return false;
                c.lines.clear();
                if (expect(']'))
                    return true;
                do {
                    std::optional<Line> line = readLine();
                    if (!line)
                        return false;
                    c.lines.append(std::move(*line));
                } while (expect(','));
                return expect(']');
            }
            if (key == QLatin1String("thread"))
                return optionalText(c.thread);
            if (key == QLatin1String("agentID"))
                return optionalText(c.agentID);
            if (key == QLatin1String("attachment"))
                return optionalText(attachment);
            if (key == QLatin1String("run"))
                return optionalText(run);
            return skipValue(1);
        });
        if (!ok || found != (1u << 11) - 1)
            return std::nullopt;
        if (attachment)
            c.attachment = QUrl(*attachment);
        if (run) {
            c.run = QUuid::fromString(*run);
            if (c.run->isNull())
                return std::nullopt;
        }
        return c;
    }

    const char* p_;
    const char* end_;
};

// How many unreadable histories are kept aside at most.
constexpr int maximumAside = 10000;

// The rename itself is durable only once the folder's entry is on disk.
void syncFolder(const QString& folder)
{
    const UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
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

namespace {

qsizetype estimatedSize(const Conversation& conversation)
{
    qsizetype estimate = 400 + conversation.draft.size();
    for (const Line& line : conversation.lines)
        estimate += 70 + line.text.size() * 3 / 2;
    return estimate;
}

void encodeOne(QByteArray& out, const Conversation& conversation)
{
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

} // namespace

QByteArray encode(const QList<Conversation>& list)
{
    qsizetype estimate = 2;
    for (const Conversation& conversation : list)
        estimate += estimatedSize(conversation) + 1;
    QByteArray out;
    const size_t threads
        = std::min<size_t>({ size_t(list.size()), std::max(1u, std::thread::hardware_concurrency()), 8 });
    if (threads <= 1 || estimate < (1 << 20)) {
        out.reserve(estimate);
        out.append('[');
        for (qsizetype c = 0; c < list.size(); ++c) {
            if (c > 0)
                out.append(',');
            encodeOne(out, list[c]);
        }
        out.append(']');
        return out;
    }
    // A large history: the conversations are written side by side, then joined.
    std::vector<QByteArray> pieces(size_t(list.size()));
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i = next++; i < pieces.size(); i = next++) {
            pieces[i].reserve(estimatedSize(list[qsizetype(i)]));
            encodeOne(pieces[i], list[qsizetype(i)]);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    qsizetype size = 2;
    for (const QByteArray& piece : pieces)
        size += piece.size() + 1;
    out.reserve(size);
    out.append('[');
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(pieces[i]);
    }
    out.append(']');
    return out;
}

std::optional<QList<Conversation>> decode(const QByteArray& bytes)
{
    std::optional<QList<Conversation>> list = Reader(bytes).conversations();
    if (!list)
        return list;
    // The feed keeps one bubble per line id: a file that gives two lines of one
    // conversation the same id (edited by hand, written by another program) has
    // the later ones numbered afresh, so every line shows.
    for (Conversation& conversation : *list) {
        QSet<QUuid> seen;
        for (Line& line : conversation.lines)
            if (seen.contains(line.id))
                line.id = QUuid::createUuid();
            else
                seen.insert(line.id);
    }
    return list;
}

void write(const QString& path, const QByteArray& bytes)
{
    if (const int error = CheckedFile::replace(path, bytes))
        throw Failure(systemText(error));
}

void moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    struct stat info;
    if (::lstat(from.constData(), &info) != 0 && errno == ENOENT)
        return;
    int error = 0;
    // Past ".bad.9" the numbers go on: a tenth unreadable file is no reason to
    // stop keeping the history.
    for (int n = 1; n <= maximumAside; ++n) {
        const QString name = path + (n == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(n));
        error = CheckedFile::renameWithoutReplacing(path, name);
        if (error == 0) {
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

void removeWithCopies(const QString& path)
{
    QFile::remove(path);
    // Every copy, however far the numbers went, and what a killed write left.
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString copy = name + QStringLiteral(".bad");
    const QDir folder = info.absoluteDir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        const QStringView number = QStringView(entry).mid(copy.size() + 1);
        const bool numbered = entry.startsWith(copy + QLatin1Char('.')) && !number.isEmpty()
            && std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (entry == copy || numbered || CheckedFile::isTemporary(name, entry))
            QFile::remove(folder.filePath(entry));
    }
}

} // namespace HistoryFile
