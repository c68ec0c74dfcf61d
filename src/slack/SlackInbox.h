#pragma once

#include "base/Published.h"
#include "base/Record.h"
#include "slack/SlackAPI.h"
#include "slack/SlackModels.h"
#include "slack/SlackReadState.h"
#include "slack/SlackTimeline.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class Defaults;
class Model;

// The Slack inbox: who the user is, which conversations exist, the local read
// state and preview line of each, the timelines being looked at, and the poll
// loop that keeps it current. Plain pulling of the Web API with one token; one
// loop pass every 3 s (20 s while the screens sleep, or while notices are muted
// and the panel is hidden). Main thread; views follow changed().
//
// Asynchronous work never blocks: it runs as chains of Web API calls, and every
// step after a call checks, before it applies anything, that the client it
// started with is still `api` (a reset or a new token drops late results).
class SlackInbox : public QObject {
    Q_OBJECT
public:
    template <class T> using Field = Published<T, SlackInbox>;
    using MakeAPI = std::function<std::shared_ptr<SlackAPI>(const QString& key)>;
    using Connected = std::function<void(SlackResult<QList<Record>>)>;
    using Finished = std::function<void(std::optional<SlackError>)>;

    // The moment before everything, on the app clock.
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    explicit SlackInbox(QObject* parent = nullptr);
    ~SlackInbox() override;

    // --- stored fields, in order ---
    std::shared_ptr<SlackAPI> api;
    MakeAPI makeAPI = makeSlackAPI;
    // The directory in display order: direct conversations first, then by label.
    QList<SlackRoom> rooms;
    QHash<QString, SlackUser> users;
    QString me;
    QString team;
    QHash<QString, SlackReadState> states;
    QHash<QString, QString> previews;
    // The timelines kept by timeline(), under conversation id + "/" + parent.
    QHash<QString, std::shared_ptr<SlackTimeline>> threads;
    // When the current client was made, in seconds since 1970.
    double started = 0;
    Defaults* preferences;
    // The thread opened inside the conversation page; none while the conversation shows.
    Field<std::optional<QString>> threadID { this, std::nullopt };
    // The timeline on screen.
    std::shared_ptr<SlackTimeline> active;
    // The scopes the last token check reported.
    Field<QSet<QString>> checkedScopes { this, {} };
    SlackTaskRef profiles;
    SlackTaskRef poll;
    SlackTaskRef connecting;
    // Conversations polling skips (no access, no right).
    QSet<QString> failures;
    // On the app clock: when the directory was last started by a pass or completed.
    double lastDirectory = distantPast;
    QHash<QString, double> lastPolled;
    // The earliest moment a pass fetches the timeline on screen again.
    double nextActive = distantPast;
    Field<QString> warning { this, QString() };

    // The panel model the inbox reports to (route, page, sleep, history); none in
    // a program without a panel.
    QPointer<Model> model;
    // Seconds since 1970 now; tests give their own.
    std::function<double()> wallClock;

    // The number of conversations whose read state is unread.
    int unread() const;

    // --- polling ---
    // Starts the poll loop when a client exists and one conversation's history
    // may be read; does nothing while a loop runs.
    void watch();
    // One poll pass with the client; `done` gets its failure, if any.
    void tick(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task, Finished done);
    // The timeline of a conversation or a thread, the same object while it is kept.
    std::shared_ptr<SlackTimeline> timeline(const SlackRoom& room, const std::optional<QString>& parent);

    // --- directory ---
    // Identifies the token's owner and loads the directory; `done` once with the
    // rows of the inbox or the error, not at all when superseded.
    void connect(const QString& key, Connected done);
    // Loads the conversation directory with the client and publishes it.
    void directory(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task, Finished done);
    QString label(const SlackRoom& room) const;
    // The wanted rights the token lacks, in the order of SlackAPI::rights().
    QStringList missing() const;
    // Forgets the connection, the directory, the read states and the Slack toasts.
    void reset();

    // --- message text ---
    // A message's markup as readable text.
    QString plain(const SlackMessage& message) const;
    // Who wrote it: "Du" for the user's own.
    QString sender(const SlackMessage& message) const;
    // The one-line preview: sender, " · ", text; at most 150 characters.
    QString summary(const SlackMessage& message) const;
    // One row per conversation, in the order of `rooms`.
    QList<Record> records() const;

    // --- read state and notices ---
    // Folds a fetched page of a conversation's newest messages into its read
    // state and preview, and raises a toast for the message that is news.
    void apply(
        const SlackRoom& room, const QList<SlackMessage>& messages, const std::optional<SlackRoom>& info, bool visible);

    void announce() { Q_EMIT changed(); }
    // Tells the dock's badges and the panel that the inbox changed.
    void tellPanel();

Q_SIGNALS:
    void changed();

private:
    void loopTurn(const SlackTaskRef& task, const std::shared_ptr<SlackAPI>& client);
    void loopWait(const SlackTaskRef& task, const std::shared_ptr<SlackAPI>& client);
    void loadProfiles(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task);
    void dismissCards(const QString& room);
    void raiseNotice(const SlackRoom& room, const SlackMessage& message);
    bool panelShown() const;
};
