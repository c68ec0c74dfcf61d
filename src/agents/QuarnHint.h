#pragma once

#include "agents/api/Chat.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// What the event stream learnt of a session that stopped (idle, done, blocked):
// the dock's questions take their text from it before they read the terminal.
struct QuarnHint {
    QString state; // "state", else "status" of the event
    QString kind; // "auth", "permission", "question" or anything else
    QString message; // the first 500 characters of "msg"
    std::optional<int> turn;
    quint64 sequence = 0; // arrival order

    bool operator==(const QuarnHint&) const = default;

    // A hint from an event's status object.
    static QuarnHint from(const QJsonObject& status, quint64 sequence);

    // Whether the hint still speaks of the session as it is now: the same turn
    // (a hint without one fits any), the same state, idle and done counting as
    // one.
    bool matches(const Chat& chat) const;
    // idle, done or blocked: the session waits for the user.
    bool quiet() const;
};

// Per session address, its latest hint.
using QuarnHints = QMap<QString, QuarnHint>;

// "idle" or "done": a session that finished and waits.
inline bool restingStatus(const QString& status)
{
    return status == QStringLiteral("idle") || status == QStringLiteral("done");
}
