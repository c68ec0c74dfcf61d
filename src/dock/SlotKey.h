#pragma once

#include <QString>
#include <QUuid>

// The text keys that name the dock's slots, the members of a tool folder, the
// entries of the saved order, segment assignments, expanded widgets and the
// targets of dock notices.
namespace SlotKey {

enum class Kind {
    application, // an absolute path of an application: ".app" folder or desktop entry
    folder, // an absolute path of a folder that is no application: a side folder
    tool, // "tool:" and a tool id: a tool or a tool folder
    command, // "cmd:" and a route: a launcher command kept as a tool
    chat, // the chat tool
    downloads, // the downloads button
    trash, // the Trash button
    other, // none of these (a running program without a desktop entry, a path gone)
};

inline const QString toolPrefix = QStringLiteral("tool:");
inline const QString commandPrefix = QStringLiteral("cmd:");
inline const QString chat = QStringLiteral("chat");
inline const QString downloads = QStringLiteral("dock:downloads");
inline const QString trash = QStringLiteral("dock:trash");

// What the key names. A folder counts only while it exists on disk.
Kind kind(const QString& key);
// An absolute path of an application (".app" in any letter case, or a desktop
// entry), whether or not it exists: the one test of the dock for an application.
bool isApplication(const QString& key);
// The key of a tool id ("tool:slack").
QString tool(const QString& id);
// The key of a launcher route kept as a tool ("cmd:track").
QString command(const QString& route);

// Segment names: the default segment, and the one made by dropping items beside
// the dock. Slots that form a segment of their own are laid out under "own:"
// and their key, which is never stored.
inline const QString mainSegment = QStringLiteral("main");
inline const QString dropPrefix = QStringLiteral("drop:");
inline const QString ownPrefix = QStringLiteral("own:");
QString dropSegment(const QUuid& id);

} // namespace SlotKey
