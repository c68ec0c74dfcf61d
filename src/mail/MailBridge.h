#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One mail account (identified by `id`).
struct MailIdentity {
    QString id;
    QString name;
    QStringList addresses;
    qint64 unread = 0; // unread messages in its inbox, 0 when unknown
    bool inbox = false; // whether an inbox mailbox was found

    bool operator==(const MailIdentity&) const = default;
};

// One message of an inbox.
struct MailHeader {
    QString account; // id of the account whose inbox holds it
    QString subject; // at most 300 UTF-16 code units; "(Kein Betreff)" when it has none
    QString from; // at most 200 UTF-16 code units; empty when unknown
    QString id; // the Message-ID, with or without angle brackets; empty when unknown
    double time = 0; // received, seconds since 1970 UTC; 0 when unknown
    bool unread = false;
    // The message's file, where it comes from a local mail folder (never encoded).
    std::optional<QString> file;

    // The "message://" link that opens this message in Mail, as text (the angle
    // brackets of a Message-ID are no valid host for QUrl); none without a usable
    // Message-ID.
    std::optional<QString> link() const;

    bool operator==(const MailHeader&) const = default;
};

// A whole reply of the mail script: every enabled account, and the headers grouped
// by account in the order of `accounts`.
struct MailSnapshot {
    QList<MailIdentity> accounts;
    QList<MailHeader> items;

    // Strict: every key is required with its JSON type; other keys are ignored.
    // Throws Failure with the generic Mail message.
    static MailSnapshot decode(const QByteArray& json);
    QByteArray encode() const;

    bool operator==(const MailSnapshot&) const = default;
};

// Reads Mail through the mail script; without a script host (no osascript, so on
// Linux) the local mail folder is read into the same snapshot. No state.
namespace MailBridge {

// What every failed read reports.
QString unreachable();

// The fixed script text (JavaScript for Automation).
const QString& script();

// Seconds a script run may take before it is killed; tests shorten it.
extern double timeLimit;

// mode: "accounts", "list" or "draft". wanted: the selected account ids, or for a
// draft the account id and the sender address. The script clamps `limit`. Blocks;
// throws Failure (unreachable(), or what is wrong with the local mail folder).
MailSnapshot read(const QString& mode, const QStringList& wanted, qint64 limit);

// Sends the user to where mail accounts are added (the online accounts settings,
// else the mail program). Main thread.
void add();

// The first `units` UTF-16 code units of `text`, one fewer where the cut would fall
// between the two halves of a surrogate pair.
QString cut(const QString& text, int units);

} // namespace MailBridge
