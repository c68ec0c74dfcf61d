#pragma once

#include "base/Record.h"
#include "slack/SlackInbox.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Model;
struct Row;

// The result of a channel load: the records, or the error.
struct SlackChannels {
    std::optional<QList<Record>> records;
    std::optional<SlackError> failure;
    // No token is saved: the page offers the token set-up instead.
    bool missing = false;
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
    // the token session is built, `done` says at once that Slack is not available.
    virtual void channels(std::function<void()> loading, std::function<void(SlackChannels)> done);
    // Opens a conversation's page while the "slack" plug-in is on (Model.openSlack).
    virtual void open(Model& model, const SlackRoom& room);
    // The rows of the "slack" page, narrowed by the query (Model.slackRows).
    static QList<Row> rows(Model& model);

    int revision = 0;
};
