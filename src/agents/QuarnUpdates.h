#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Model;

// The agent terminal's event stream. Created idle: no process, no timers.
class QuarnUpdates : public QObject {
    Q_OBJECT
public:
    QuarnUpdates();
    // Starts the stream while the "quarn" plug-in is active, stops it otherwise.
    virtual void configure();
    virtual void stop();
    bool running() const { return running_; }
    // Lists the Quarn sessions into the model unless a listing runs (Model.updateChats).
    virtual void updateChats(Model& model);

private:
    bool running_ = false;
};

// One pending question of a Quarn session.
struct QuarnQuestion {
    QString session;
    QString text;
};

// The questions the dock shows at the agent terminal's tile.
class QuarnQuestions : public QObject {
    Q_OBJECT
public:
    QList<QuarnQuestion> items;
    virtual void reset();

Q_SIGNALS:
    void changed();
};
