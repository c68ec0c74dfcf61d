#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The Slack Web API's answers as the client reads them. Each field carries the
// Web API's own JSON key as its name. They are only ever decoded (strictly: a
// listed field of the wrong JSON type fails the whole envelope), never encoded
// or stored.

// One attached file.
struct SlackFile {
    QString id;
    std::optional<QString> name;
    std::optional<QString> mimetype;
    std::optional<QString> thumb_360;
    std::optional<QString> thumb_480;
    std::optional<QString> thumb_720;
    std::optional<QString> url_private;
    std::optional<QString> permalink;
};

// One message, identified by its time stamp within its conversation.
struct SlackMessage {
    QString ts;
    std::optional<QString> user;
    std::optional<QString> username;
    std::optional<QString> text;
    std::optional<QString> subtype;
    std::optional<QList<SlackFile>> files;
    std::optional<qint64> reply_count;
};

// One member of the workspace.
struct SlackUser {
    struct Profile {
        std::optional<QString> display_name;
        std::optional<QString> real_name;
        std::optional<QString> image_48;
        std::optional<QString> image_72;
    };

    SlackUser() = default;
    SlackUser(QString id)
        : id(std::move(id))
    {
    }

    QString id;
    std::optional<QString> name;
    std::optional<QString> real_name;
    std::optional<Profile> profile;

    // The name shown for the user: the first non-empty of the profile's display
    // name, the profile's real name, the real name and the name; else the id.
    QString label() const;
};

// One conversation: channel, private channel, direct or group direct message.
struct SlackRoom {
    SlackRoom() = default;
    SlackRoom(QString id, std::optional<QString> name = std::nullopt)
        : id(std::move(id))
        , name(std::move(name))
    {
    }

    QString id;
    std::optional<QString> name;
    std::optional<QString> user;
    std::optional<QString> last_read;
    std::optional<bool> is_private;
    std::optional<bool> is_im;
    std::optional<bool> is_mpim;
    std::optional<bool> is_archived;
    std::optional<qint64> unread_count_display;

    // The scope prefix that guards the conversation ("mpim", "im", "groups" or
    // "channels"); + ":history" is the right to read its messages.
    QString scope() const;
    // The symbol shown for it.
    QString icon() const;
    // A direct or group direct message (also an id beginning with "D").
    bool direct() const;
};

// The envelope of every Web API answer.
struct SlackResponse {
    struct Metadata {
        std::optional<QString> next_cursor;
    };

    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> needed;
    std::optional<QString> user_id;
    std::optional<QString> team_id;
    std::optional<QList<SlackRoom>> channels;
    std::optional<SlackRoom> channel;
    std::optional<QList<SlackUser>> members;
    std::optional<bool> has_more;
    std::optional<QList<SlackMessage>> messages;
    std::optional<SlackMessage> message;
    std::optional<QString> ts;
    std::optional<Metadata> response_metadata;

    // The next page's cursor; empty on the last page.
    QString nextCursor() const;

    // The envelope of a body; nothing when the body is not a JSON object, "ok" is
    // missing, or any listed field anywhere inside has another JSON type.
    static std::optional<SlackResponse> decode(const QByteArray& body);
};

// A Slack time stamp ("1700000000.000100") as a number of seconds: only plain
// decimal texts count (no blanks, exponents, "nan" or "inf"), and the value is
// kept between 0 and the end of the year 9999, so it converts to a date safely.
std::optional<double> parseSlackTime(const QString& text);
// The same, with an unreadable text counting as 0.
double slackTime(const QString& text);
