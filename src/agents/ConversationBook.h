#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

struct Chat;
class Model;
struct Record;

// One message of a conversation; `me` marks the user's own lines.
struct Line {
    bool me = false;
    QString text;
};

// One AI conversation.
struct Conversation {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> agentID; // set while bound to a Quarn session
    QString profile; // id of the chat profile it talks to
    QString draft;
    std::optional<QUrl> file;
    QString detail;
    bool running = false;
    QList<Line> lines;
};

// The AI conversations and their history file. Main thread.
class ConversationBook : public QObject {
    Q_OBJECT
public:
    ConversationBook();

    QList<Conversation> list;
    std::optional<QUuid> selected;

    std::optional<int> index() const;
    Conversation* current();
    // Appends a conversation and selects it.
    Conversation& start(const QString& title, const QString& profile);
    void select(std::optional<QUuid> id);

    virtual void restore();
    virtual void save();
    static QString archive();
    virtual void shutdown();
    virtual void refreshAgents(const QList<Chat>& chats);
    virtual void detachAgents();
    virtual void send(Model& model);
    void setFile(const QUrl& url);

    // The model's chat profiles and the image model of a profile (Model.loadProfiles,
    // Model.chooseModel).
    virtual void loadProfiles(Model& model);
    virtual void chooseModel(Model& model, const Record& profile);

Q_SIGNALS:
    void changed();
};
