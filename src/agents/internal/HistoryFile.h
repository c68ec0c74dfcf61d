#pragma once

#include "agents/ConversationBook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The file that keeps the CLI conversations between runs: one compact JSON array.
namespace HistoryFile {

// Files larger than this are not read; encoded histories must stay below it.
inline constexpr qint64 readLimit = 8000000;
inline constexpr qint64 writeLimit = 7999999;
inline constexpr int keptConversations = 24;
inline constexpr int keptLines = 60;

// The conversations as they are written: no terminal conversations, the newest 24,
// each with its last 60 lines and without what belongs to this run alone.
QList<Conversation> kept(const QList<Conversation>& list);
QByteArray encode(const QList<Conversation>& list);
// None when the bytes break the format anywhere; the whole file counts then.
std::optional<QList<Conversation>> decode(const QByteArray& bytes);

// Writes the bytes in place of the file: a new 0600 file beside it, every byte
// written and synced, then renamed over it. Throws Failure with the system's
// message; the old file stays then.
void write(const QString& path, const QByteArray& bytes);
// Moves a file the book could not read out of the way of the next write, without
// replacing an earlier one: "Conversations.json.bad", then ".bad.2", ".bad.3" …
// Throws Failure when it cannot.
void moveAside(const QString& path);
// Removes the file and every copy moveAside kept of it; missing ones are no error.
void removeWithCopies(const QString& path);

} // namespace HistoryFile
