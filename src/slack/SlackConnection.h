#pragma once

#include "base/Record.h"
#include "slack/SlackInbox.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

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

// The Slack session of the panel: the user token as far as the program keeps it
// in memory, read from and written to the keychain off the main thread (one read
// for every request that waits for it; reads and writes never overlap), the inbox
// it feeds, the check of a saved token, and forgetting all of it when the "slack"
// plug-in goes off. Main thread; late results of an older session are known by
// `revision`.
class SlackConnection : public QObject {
    Q_OBJECT
public:
    using Token = SlackResult<QString>;
    using Waiter = std::function<void(Token)>;
    using Stored = std::function<void(std::optional<SlackError>)>;

    SlackConnection();
    ~SlackConnection() override;

    // --- stored fields, in order ---
    // The text on the clipboard, for pasting a token; none when it holds no text.
    std::function<std::optional<QString>()> clipboard;
    // Reads the stored token (empty when none is stored); throws Failure.
    std::function<QString()> readKey;
    // Stores a token (an empty one deletes the entry); throws Failure.
    std::function<void(const QString&)> writeKey;
    // Checks a new token before it is stored and answers the report; throws Failure.
    // The token reaches the checking script on its standard input only.
    std::function<QString(const QString&)> validate;
    std::unique_ptr<SlackInbox> inbox;
    // The token as last read or stored; none while unknown.
    std::optional<QString> sessionKey;
    // Requests waiting for the one keychain read under way.
    QList<Waiter> pending;
    QUuid revision = QUuid::createUuid();
    // A keychain write is under way.
    bool writing = false;

    // Hands the token (possibly empty) or the error to `done` on the main thread,
    // at once or after one keychain read.
    void withKey(Waiter done);
    // Writes the token to the keychain and, when that succeeds, makes it the
    // session's token; `done` gets the error, if any, unless the session was
    // cleared meanwhile.
    void store(const QString& token, Stored done);
    // Tests the saved token with "auth.test": the report, or the error.
    void checkSaved(std::function<void(Token)> done);
    // Loads the channel list with the keychain token: `loading` once the token is
    // known, `done` with the outcome, both on the main thread, after the call.
    virtual void channels(std::function<void()> loading, std::function<void(SlackChannels)> done);
    // Forgets the token, resets the inbox, takes a new revision and fails every
    // waiting request.
    virtual void clearSession();
    // Opens a conversation's page while the "slack" plug-in is on (Model.openSlack).
    virtual void open(Model& model, const SlackRoom& room);
    // The rows of the "slack" page, narrowed by the chip and the query (Model.slackRows).
    static QList<Row> rows(Model& model);

    // The report of a token check for the scopes a client knows.
    static QString scopeReport(const QSet<QString>& scopes);
};
