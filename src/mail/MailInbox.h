#pragma once

#include "mail/MailBridge.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class Model;
struct Row;

// The state behind the Mail page: the last reply of the mail script, whether a run
// is under way, the last failure and the page's two filters. Runs go to the
// background; an outcome counts only while its run is still the latest load or
// clear, and while "email" is active. Main thread only; changed() follows every
// change.
class MailInbox : public QObject {
    Q_OBJECT
public:
    MailInbox();

    // One run: a draft from `from` (account id and sender address), else the
    // account list (accountsOnly) or the accounts with the selected inboxes.
    // Nothing while "email" is not active or a run is under way.
    virtual void load(Model& model, bool accountsOnly, std::optional<QStringList> from = std::nullopt);
    // Switches one account on or off in "mailAccounts"; starts no run.
    void select(const QString& id, bool on);
    // The headers the page shows for `query`, newest first.
    QList<MailHeader> visible(const QString& query) const;
    QList<Row> rows(Model& model);
    QList<Row> messages(Model& model, const QList<MailIdentity>& accounts);
    // New revision (pending results dropped), empty snapshot, no issue, not busy,
    // filters reset.
    virtual void clear();

    const MailSnapshot& snapshot() const { return snapshot_; }
    bool busy() const { return busy_; }
    const QString& issue() const { return issue_; }
    const QString& account() const { return account_; }
    bool unreadOnly() const { return unreadOnly_; }
    QUuid revision() const { return revision_; }

    void setSnapshot(MailSnapshot snapshot);
    void setAccount(const QString& id);
    void setUnreadOnly(bool on);

    // The "email" plug-in's "limit": the messages read per selected account.
    static qint64 limit();

Q_SIGNALS:
    void changed();
    // A run's outcome came back to the main thread, whether it still counted or not.
    void arrived();

private:
    void open(Model& model, const MailHeader& header);

    MailSnapshot snapshot_;
    bool busy_ = false;
    QString issue_;
    QString account_;
    bool unreadOnly_ = false;
    QUuid revision_ = QUuid::createUuid();
};
