/*
 * Turns the bytes of a Web API answer into a SlackResponse and derives from it what the client
 * shows. decode parses the JSON, then fills the envelope through Fields, which the reader
 * functions also use for each nested object. An absent field stays an empty optional, while a
 * wrong type throws Unreadable from whatever depth it is found at. decode catches that and returns
 * nothing, so its caller gets a whole envelope or none. The time functions at the end work
 * separately, on the text of a time stamp.
 */
#include "slack/SlackModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A listed field of the wrong type: the whole envelope is unreadable.
struct Unreadable { };

// The fields of one JSON object, read by their listed types. A missing key and
// null are both absent.
class Fields {
public:
    explicit Fields(const QJsonValue& value)
    {
        // Null is refused here too, so a null element in a list fails the envelope although a null
        // field merely counts as absent.
        if (!value.isObject())
            throw Unreadable {};
        object_ = value.toObject();
    }

    std::optional<QString> text(const char* key) const
    {
        return record<QString>(key, [](const QJsonValue& value) {
            if (!value.isString())
                throw Unreadable {};
            return value.toString();
        });
    }
    // Adds the rule of presence: missing or null throws just like a wrong type. An empty string
    // passes.
    QString requiredText(const char* key) const
    {
        std::optional<QString> value = text(key);
        if (!value)
            throw Unreadable {};
        return *value;
    }
    std::optional<bool> flag(const char* key) const
    {
        return record<bool>(key, [](const QJsonValue& value) {
            if (!value.isBool())
                throw Unreadable {};
            return value.toBool();
        });
    }
    std::optional<qint64> count(const char* key) const
    {
        return record<qint64>(key, [](const QJsonValue& value) {
            // A JSON integer: a number without a fraction that a 64-bit integer holds exactly.
            const double number = value.toDouble();
            if (!value.isDouble() || !std::isfinite(number) || std::floor(number) != number
                || std::fabs(number) > 9007199254740992.0)
                throw Unreadable {};
            return qint64(number);
        });
    }
    // A field present with a value (not null): `read` makes it or throws Unreadable.
    template <class T, class Read> std::optional<T> record(const char* key, Read read) const
    {
        const QJsonValue value = get(key);
        // Absence is settled before read runs, so the readers never have to accept null
        // themselves.
        if (absent(value))
            return std::nullopt;
        return read(value);
    }
    template <class T, class Read> std::optional<QList<T>> list(const char* key, Read read) const
    {
        // read is captured by reference, which is enough because record calls the lambda before
        // list returns.
        return record<QList<T>>(key, [&read](const QJsonValue& value) {
            if (!value.isArray())
                throw Unreadable {};
            const QJsonArray array = value.toArray();
            QList<T> items;
            items.reserve(array.size());
            // One bad element throws out of the loop and fails the whole list. An empty array
            // gives an optional that holds an empty list, which differs from a missing key.
            for (const QJsonValue& item : array)
                items.append(read(item));
            return items;
        });
    }

private:
    // value() yields Undefined for a missing key, which absent() then treats like null.
    QJsonValue get(const char* key) const { return object_.value(QLatin1String(key)); }
    static bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

    QJsonObject object_;
};

// As in the other readers that ask for an id or a ts, an object without it is refused, while a
// missing optional key just leaves its member empty.
SlackFile readFile(const QJsonValue& value)
{
    const Fields f(value);
    SlackFile file;
    file.id = f.requiredText("id");
    file.name = f.text("name");
    file.mimetype = f.text("mimetype");
    file.thumb_360 = f.text("thumb_360");
    file.thumb_480 = f.text("thumb_480");
    file.thumb_720 = f.text("thumb_720");
    file.url_private = f.text("url_private");
    file.permalink = f.text("permalink");
    return file;
}

SlackMessage readMessage(const QJsonValue& value)
{
    const Fields f(value);
    SlackMessage message;
    message.ts = f.requiredText("ts");
    message.user = f.text("user");
    message.username = f.text("username");
    message.text = f.text("text");
    message.subtype = f.text("subtype");
    // One file without an id fails its message, and with it the envelope.
    message.files = f.list<SlackFile>("files", readFile);
    message.reply_count = f.count("reply_count");
    return message;
}

SlackUser::Profile readProfile(const QJsonValue& value)
{
    const Fields f(value);
    SlackUser::Profile profile;
    profile.display_name = f.text("display_name");
    profile.real_name = f.text("real_name");
    profile.image_48 = f.text("image_48");
    profile.image_72 = f.text("image_72");
    return profile;
}

SlackUser readUser(const QJsonValue& value)
{
    const Fields f(value);
    SlackUser user;
    user.id = f.requiredText("id");
    user.name = f.text("name");
    user.real_name = f.text("real_name");
    user.profile = f.record<SlackUser::Profile>("profile", readProfile);
    return user;
}

SlackRoom readRoom(const QJsonValue& value)
{
    const Fields f(value);
    SlackRoom room;
    room.id = f.requiredText("id");
    room.name = f.text("name");
    room.user = f.text("user");
    room.last_read = f.text("last_read");
    room.is_private = f.flag("is_private");
    room.is_im = f.flag("is_im");
    room.is_mpim = f.flag("is_mpim");
    room.is_archived = f.flag("is_archived");
    room.unread_count_display = f.count("unread_count_display");
    return room;
}

SlackResponse::Metadata readMetadata(const QJsonValue& value)
{
    const Fields f(value);
    return { f.text("next_cursor") };
}

bool present(const std::optional<QString>& text)
{
    // Both tests are needed, since an empty JSON string arrives as an optional that has a value.
    return text && !text->isEmpty();
}

// What a room is, by its flags (an id beginning with "D" is a direct message
// whatever they say): the scope prefix that guards it, its symbol, and whether
// it is a direct or group direct message.
struct RoomKind {
    const char* scope;
    const char* icon;
    bool direct;
};

// The first match wins, so the order matters: a room with is_mpim and is_private both true gives
// "mpim", not "groups". With every flag absent, an id such as "C1" falls through to "channels" and
// "D1" gives "im".
RoomKind kindOf(const SlackRoom& room)
{
    if (room.is_mpim.value_or(false))
        return { "mpim", "person.2.fill", true };
    if (room.is_im.value_or(false) || room.id.startsWith(QLatin1Char('D')))
        return { "im", "person.fill", true };
    if (room.is_private.value_or(false))
        return { "groups", "lock.fill", false };
    return { "channels", "number", false };
}

} // namespace

QString SlackUser::label() const
{
    // An empty string is passed over like an absent one: display_name "" with the profile's
    // real_name "Bo" gives "Bo".
    if (profile && present(profile->display_name))
        return *profile->display_name;
    if (profile && present(profile->real_name))
        return *profile->real_name;
    if (present(real_name))
        return *real_name;
    if (present(name))
        return *name;
    return id;
}

QString SlackRoom::scope() const
{
    return QString::fromLatin1(kindOf(*this).scope);
}

QString SlackRoom::icon() const
{
    return QString::fromLatin1(kindOf(*this).icon);
}

bool SlackRoom::direct() const
{
    return kindOf(*this).direct;
}

QString SlackResponse::nextCursor() const
{
    // Both levels are checked before the dereference, so a missing metadata object and a null
    // cursor read the same.
    if (!response_metadata || !response_metadata->next_cursor)
        return QString();
    return *response_metadata->next_cursor;
}

std::optional<SlackResponse> SlackResponse::decode(const QByteArray& body)
{
    QJsonParseError problem {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &problem);
    // Syntax errors and a top-level array end here, before Fields is built.
    if (problem.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        const Fields f(document.object());
        SlackResponse response;
        const std::optional<bool> ok = f.flag("ok");
        // A missing "ok" fails, but a false one does not: such an answer is decoded in full, so
        // that error and needed reach the caller.
        if (!ok)
            return std::nullopt;
        response.ok = *ok;
        response.error = f.text("error");
        response.needed = f.text("needed");
        response.user_id = f.text("user_id");
        response.team_id = f.text("team_id");
        response.channels = f.list<SlackRoom>("channels", readRoom);
        response.channel = f.record<SlackRoom>("channel", readRoom);
        response.members = f.list<SlackUser>("members", readUser);
        response.has_more = f.flag("has_more");
        response.messages = f.list<SlackMessage>("messages", readMessage);
        response.message = f.record<SlackMessage>("message", readMessage);
        response.ts = f.text("ts");
        response.response_metadata = f.record<SlackResponse::Metadata>("response_metadata", readMetadata);
        return response;
    } catch (const Unreadable&) {
        // The partly filled response is discarded during unwinding.
        return std::nullopt;
    }
}

std::optional<double> parseSlackTime(const QString& text)
{
    // Digits with an optional fraction and sign; nothing around them.
    constexpr qsizetype longest = 48;
    // The empty check protects the read of text[0] below, and the length limit guarantees that the
    // accepted characters fit into buffer.
    if (text.isEmpty() || text.size() > longest)
        return std::nullopt;
    char buffer[longest];
    qsizetype i = 0;
    const bool signed_ = text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+');
    // The sign is kept out of buffer because from_chars takes no leading plus. A minus is applied
    // after parsing.
    if (signed_)
        ++i;
    int digits = 0;
    int points = 0;
    qsizetype length = 0;
    // Copies only ASCII digits and one point, so "1.2.3" is refused at its second point and "1e5"
    // at the "e".
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c != u'.' || ++points > 1)
            return std::nullopt;
        buffer[length++] = char(c);
    }
    // Refuses texts such as "." or "+", which pass the loop without a digit.
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const auto [end, problem] = std::from_chars(buffer, buffer + length, value);
    // from_chars ignores the locale and needs no terminating zero. Comparing end makes sure that
    // it used the whole buffer.
    if (problem != std::errc() || end != buffer + length || !std::isfinite(value))
        return std::nullopt;
    // Negation comes before the clamp, so "-5" becomes -5 and is returned as 0.
    if (signed_ && text[0] == QLatin1Char('-'))
        value = -value;
    // The last second of the year 9999.
    return std::clamp(value, 0.0, 253402300799.0);
}

double slackTime(const QString& text)
{
    // A 0 does not tell an unreadable text from a zero or negative time. Code that needs the
    // difference calls parseSlackTime.
    return parseSlackTime(text).value_or(0);
}
