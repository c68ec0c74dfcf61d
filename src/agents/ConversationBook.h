#pragma once

#include "base/Clock.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

struct Chat;
class ChatChild;
class Model;
struct Record;

// One message of a conversation; `me` marks the user's own lines.
struct Line {
    QUuid id = QUuid::createUuid();
    bool me = false;
    QString text;

    bool operator==(const Line&) const = default;
};

// One AI conversation: answered by the chat runner (no `agentID`) or bound to a
// Quarn session (`agentID` set, a terminal conversation).
struct Conversation {
    QUuid id = QUuid::createUuid();
    QString profile; // the profile record's id; a terminal conversation: the session address
    QString homePath; // the profile's home folder, sent as "home"
    QString provider; // "codex", "claude", another profile id, "quarn"
    QString title;
    QString model; // empty: the CLI's default
    std::optional<QString> thread; // the provider's thread id, sent back with later requests
    QString draft;
    QList<Line> lines;
    std::optional<QString> agentID; // Chat::key() of the bound Quarn session
    QString detail; // the one status line under the conversation
    std::optional<QUrl> attachment; // the file of the next request
    std::optional<QUuid> run; // the request in flight
    QString terminal;
    QUuid terminalTicket = QUuid::createUuid();

    bool operator==(const Conversation&) const = default;
};

// What a file attachment adds to a request.
struct AttachmentParts {
    QString text; // empty, or begins with a blank line
    std::optional<QString> image; // a path, for Codex only
};

// The AI conversations, the running chat processes and the history file. Main
// thread.
class ConversationBook : public QObject {
    Q_OBJECT
public:
    ConversationBook();
    ~ConversationBook() override;

    // Oldest first; the end holds the newest.
    QList<Conversation> list;
    std::optional<QUuid> selected;
    // The running dialog processes, by the request id in Conversation::run.
    QMap<QUuid, std::shared_ptr<ChatChild>> children;
    // Per Quarn session identity: the state it was last read in.
    QMap<QString, QString> snapshots;
    TimerHandle saveTask;

    std::optional<int> index() const;
    Conversation* current();
    const Conversation* current() const;
    // Shows another conversation (or none); the page history uses it.
    void setSelected(std::optional<QUuid> id);

    // Appends a CLI conversation of the profile and selects it.
    Conversation& start(const QString& title, const QString& profile);

    QString draft() const;
    void setDraft(const QString& text);

    // Selects the newest conversation of the profile, or a new one (always with
    // `fresh`).
    void select(const Record& record, bool fresh);
    void forget();
    void setFile(const QUrl& url);
    virtual void send(Model& model);
    void stop();

    // The panel model the book belongs to: its route and session list decide when
    // a terminal conversation is read again.
    Model* owner = nullptr;

    // Selects the conversation of a Quarn session, making it when there is none,
    // and reads its terminal.
    void attach(const Chat& chat);
    // Reads the session's terminal into the conversation with that id (also the
    // page's "Aktualisieren"); only the newest read of a conversation is applied.
    void read(const Chat& chat, const QUuid& id);
    virtual void refreshAgents(const QList<Chat>& chats);
    virtual void detachAgents();

    virtual void restore();
    virtual void save();
    void deferSave();
    virtual void shutdown();
    static QString archive();

    // Turns a file into request parts. Any thread; throws Failure.
    static AttachmentParts attachment(const std::optional<QUrl>& url, const QString& provider);

    // The model's chat profiles and the image models of a profile (Model.loadProfiles,
    // Model.chooseModel).
    virtual void loadProfiles(Model& model);
    virtual void chooseModel(Model& model, const Record& profile);
    // The next load only empties the list; the bridge (and so Node.js) is asked
    // when something first needs the profiles (`wantProfiles`).
    void deferNextProfileLoad() { deferNextLoad_ = true; }
    // Starts a deferred load of the profiles.
    void wantProfiles(Model& model);
    // Runs `then` once the newest load of the profiles has arrived, at once when
    // none is deferred or under way.
    void withProfiles(Model& model, std::function<void()> then);
    // Whether a load of the profiles has asked the bridge and waits for its reply.
    bool profilesUnderWay() const { return profilesUnderWay_; }

Q_SIGNALS:
    void changed();

private:
    Conversation* byID(const QUuid& id);
    Conversation* byRun(const QUuid& run);
    void startRequest(Conversation& conversation, const QString& text);
    void launch(const QUuid& run, const QByteArray& request, const QString& text, const QString& fileName);
    void publish(const QUuid& run, const std::optional<QString>& thread, const QString& answer);
    void finish(const QUuid& run, const std::optional<QString>& error, const Conversation& before);
    void stopChildren();
    void sendToTerminal(Model& model, Conversation& conversation, const QString& text);

    // Whether the file on disk has been looked at since the setting was last on: a
    // file the book could not read is moved aside before it would be replaced.
    // Every child until it is reaped, also those a stop took out of `children`.
    QList<std::weak_ptr<ChatChild>> live_;
    void fetchProfiles(Model& model, const QUuid& load);
    bool waitingForProfiles(Model& model);
    bool deferNextLoad_ = false;
    std::optional<QUuid> deferredLoad_; // a load emptied the list and waits to be needed
    bool profilesUnderWay_ = false;
    QList<std::function<void()>> profileWaiters_;
    bool fileChecked_ = false;
    bool fileBroken_ = false;
};
