#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QJsonValue;

// One Quarn session as the Quarn client lists it: a plain value, equal when all
// ten fields are equal.
struct Chat {
    QString address; // the "id" of the bridge methods and the last argument of "read"
    QString agent; // the agent kind, case kept
    QString cwd;
    QString status; // "idle", "working", "blocked", "done", "error" or anything else
    std::optional<int> turn;
    QString location;
    std::optional<QString> parent; // address of the parent session of a sub-agent
    QString name;
    int depth = 0; // indentation in the list
    int childCount = 0; // listed sessions whose parent this one is

    bool operator==(const Chat&) const = default;

    // address|agent|cwd: names a session across refreshes. Conversations, dock
    // questions and alerts compare sessions by it, never by the whole value,
    // which changes with every status.
    QString identity() const;
    // The same text under the name the rows and the history use.
    QString key() const { return identity(); }

    // name, else location, else the last component of cwd, else agent.
    QString label() const;
    // agent · relation to other sessions · location (when it is not the label).
    QString subtitle() const;
    // The status word shown at the end of a row ("Bereit", "Arbeitet" …).
    QString state() const;

    // Whether the change from `old` (the same session in the previous list)
    // deserves a notice: it finished, failed or got blocked, or it went idle
    // after working.
    bool alert(const std::optional<Chat>& old) const;

    // A turn counter of Quarn's JSON: an integral number, else none.
    static std::optional<int> turnOf(const QJsonValue& value);

    // The raw reply of "quarnctl ls --json". Throws "Quarn ist deaktiviert." while
    // the "quarn" plug-in is off, and the client's failures. Blocks.
    static QByteArray pluginChatData();
    // The sessions of such a reply, every session followed by its descendants.
    // Throws the reader's error, or "Quarn-Daten nicht lesbar". `named`, when
    // given, receives every address the reply names, also of elements that are
    // not listed (not live, an unknown agent).
    static QList<Chat> parse(const QByteArray& bytes, QSet<QString>* named = nullptr);

    // Types `text` into the session, but only while the session is still idle or
    // done in the same turn as this value; returns the confirmation. Throws
    // "Der Chat hat sich geändert. Bitte öffne ihn erneut über /ask." otherwise,
    // and the failures of listing and of the bridge. Blocks.
    QString send(const QString& text) const;
    // Brings the session forward in Quarn (a sub-agent by peeking at it when it
    // cannot be focused), then the Quarn application itself on the main thread.
    // Throws the bridge's failure. Blocks.
    void focus() const;
};
