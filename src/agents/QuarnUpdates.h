#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The agent terminal's event stream. Created idle: no process, no timers.
class QuarnUpdates : public QObject {
    Q_OBJECT
public:
    QuarnUpdates();
    // Starts the stream while the "quarn" plug-in is active, stops it otherwise.
    void configure();
    void stop();
    bool running() const { return running_; }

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
    void reset();

Q_SIGNALS:
    void changed();
};
