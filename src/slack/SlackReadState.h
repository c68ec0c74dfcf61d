#pragma once

#include "slack/SlackModels.h"

#include <QList>
#include <QString>

#include <optional>

// The program's own read state of one conversation, kept beside Slack's: what
// the user has read, what has been announced, whether something unread waits,
// and the newest message seen. Time stamps as numbers (slackTime).
struct SlackReadState {
    // Messages at or below it count as read.
    double read = 0;
    // Messages at or below it are never announced.
    double notified = 0;
    // At the last evaluation a message from someone else lay above `read`.
    bool unread = false;
    // The newest time stamp of every page evaluated; 0 before the first.
    double latest = 0;

    // Folds one fetched page of the conversation's newest messages (any order)
    // into the state and names the one message that deserves a notice, if any.
    // `remote` is Slack's own read mark; `visible` says the user looks at it.
    std::optional<SlackMessage> update(
        const QList<SlackMessage>& messages, const QString& me, std::optional<double> remote, bool visible);

    // Join, leave and deletion notes never make a conversation unread.
    static bool ignored(const SlackMessage& message);
};
