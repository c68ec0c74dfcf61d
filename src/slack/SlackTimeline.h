#pragma once

#include "base/Published.h"
#include "slack/SlackAPI.h"
#include "slack/SlackModels.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class SlackInbox;

// The messages of one conversation, or of one thread in it, as far as the user
// has looked at them, ordered by the number of their time stamp, oldest first,
// each time stamp once; with the paging state, the composer's draft and the state
// of a post. Main thread; the views follow changed().
class SlackTimeline : public QObject {
    Q_OBJECT
public:
    template <class T> using Field = Published<T, SlackTimeline>;

    explicit SlackTimeline(SlackRoom room, std::optional<QString> parent = std::nullopt);
    ~SlackTimeline() override;

    const SlackRoom room;
    // The time stamp of the thread's parent message; none for the conversation.
    const std::optional<QString> parent;
    Field<QList<SlackMessage>> messages { this, {} };
    // A fetch is in flight; another one does nothing meanwhile.
    Field<bool> busy { this, false };
    // A post is in flight; fetches and sends do nothing meanwhile.
    Field<bool> sending { this, false };
    Field<QString> problem { this, QString() };
    Field<QString> cursor { this, QString() };
    // The time stamp to continue from when Slack reports more without a cursor.
    Field<QString> boundary { this, QString() };
    // The token lacks the right to read this conversation.
    Field<bool> needsHistory { this, false };
    // A further page was loaded: refreshing the newest page leaves the paging alone.
    bool paged = false;
    Field<QString> draft { this, QString() };
    Field<QString> sendError { this, QString() };
    // Replaced by every post; a fetch that waited across one drops its answer.
    QUuid revision = QUuid::createUuid();

    bool hasMore() const { return !cursor().isEmpty() || !boundary().isEmpty(); }

    // Loads the newest page, or with `older` the next page behind what is loaded.
    // Never fails: problems land in `problem` and `needsHistory`. A `background`
    // refresh is skipped while the method is in its back-off. `task` (optional)
    // lets the caller stop it; `done` follows in every case, also when nothing
    // was sent.
    virtual void fetch(
        SlackInbox& inbox, bool older, bool background, SlackTaskRef task = nullptr, std::function<void()> done = {});
    // Folds messages into the list: the newest page of a conversation replaces the
    // window it covers; threads and further pages only add.
    void merge(const QList<SlackMessage>& fetched, bool older);
    // Posts the trimmed draft to the conversation or thread on screen; returns at
    // once, the post runs on.
    virtual void send(SlackInbox& inbox);

    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};
