#pragma once

#include "base/Record.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A Slack error: the API's code and, for a missing permission, the scope needed.
struct SlackFailure {
    QString code;
    QString needed;
    // The token is not stored in the keychain.
    bool missingToken() const { return code == QStringLiteral("not_authed"); }
    // This build has no Slack client yet.
    static SlackFailure unavailable() { return { QStringLiteral("unavailable"), QString() }; }
    QString description() const;
};

// One conversation of the directory.
struct SlackRoom {
    QString id;
    QString name;
    bool unread = false;
};

class Model;
struct Row;
class SlackInbox;

// One open conversation's timeline.
class SlackTimeline {
public:
    explicit SlackTimeline(SlackRoom room)
        : room(std::move(room))
    {
    }
    virtual ~SlackTimeline() = default;
    SlackRoom room;
    QString draft;
    QString error;
    virtual void fetch(SlackInbox& inbox, bool older, bool background);
    virtual void send(SlackInbox& inbox);
};

// The polling inbox with local read state.
class SlackInbox : public QObject {
    Q_OBJECT
public:
    QList<SlackRoom> rooms;
    std::shared_ptr<SlackTimeline> active;
    QDateTime lastDirectory;
    QString warning;

    int unread() const;
    const std::optional<QString>& threadID() const { return threadID_; }
    void setThreadID(std::optional<QString> id);
    void reset();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> threadID_;
};

// The result of a channel load: the records, or the error.
struct SlackChannels {
    std::optional<QList<Record>> records;
    std::optional<SlackFailure> failure;
};

// The Slack session: the keychain token and the inbox.
class SlackConnection : public QObject {
    Q_OBJECT
public:
    SlackConnection();
    ~SlackConnection() override;

    std::unique_ptr<SlackInbox> inbox;
    bool writing = false;
    QList<std::function<void(std::optional<QString>)>> pending;

    // Forgets the cached token, resets the inbox, takes a new revision and fails
    // every waiting callback.
    virtual void clearSession();
    // Loads the channel list with the keychain token: `loading` once the token is
    // known, `done` with the outcome, both on the main thread, after the call. Until
    // the Slack client is built, `done` says at once that Slack is not available.
    virtual void channels(std::function<void()> loading, std::function<void(SlackChannels)> done);
    // Opens a conversation's page while the "slack" plug-in is on (Model.openSlack).
    virtual void open(Model& model, const SlackRoom& room);
    // The rows of the "slack" page, narrowed by the query (Model.slackRows).
    static QList<Row> rows(Model& model);

    int revision = 0;
};
