#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Model;
struct Row;

// The Apple Mail page state.
class MailInbox : public QObject {
    Q_OBJECT
public:
    MailInbox();

    virtual void load(Model& model, bool accountsOnly, std::optional<QStringList> from = std::nullopt);
    QList<Row> rows(Model& model);
    // New revision (pending results dropped), empty snapshot, no issue, not busy,
    // filters reset.
    virtual void clear();

    int revision = 0;
    bool busy = false;
    QString issue;
    QList<QString> messages;

Q_SIGNALS:
    void changed();
};
