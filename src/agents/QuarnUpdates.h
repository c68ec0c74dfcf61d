#pragma once

#include "agents/QuarnHint.h"
#include "base/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class Model;

// The agent terminal's event stream: one long-running "quarnctl events --json"
// while the "quarn" plug-in is on. Status events that change a session's state
// lead, coalesced to one per 0.65 s and never two at once, to a refresh of the
// session list (Model::updateChats); events that repeat what a session last said
// cost nothing. When the client cannot run, the stream tries again every 30 s and
// refreshes the list each time instead.
//
// What it keeps is bounded: a session the last listing did not name is forgotten,
// and lines that come faster than a refresh can follow them are left in the pipe
// for the next 0.65 s (the client then waits for us), so a flooding client costs
// neither memory nor a busy main thread.
//
// Created idle by the model, which it refreshes. Main thread; the process's end
// is watched from the shared pool and reported back to the main thread, where
// everything of an older process (before a stop) is ignored.
class QuarnUpdates : public QObject {
    Q_OBJECT
public:
    explicit QuarnUpdates(Model& model);
    ~QuarnUpdates() override;

    // Starts the stream while the "quarn" plug-in is active, stops it otherwise; a
    // stream that runs (or waits to retry) is left as it is.
    virtual void configure();
    // Ends the process and forgets everything but the event count.
    virtual void stop();
    // The stream should run (it may be waiting to retry).
    virtual bool running() const { return active_; }
    // Refreshes the model's Quarn sessions unless a refresh runs (Model::updateChats).
    virtual void updateChats(Model& model);

    // The hints collected since the last refresh, per session address; a refresh
    // takes them.
    const QuarnHints& hints() const { return hints_; }
    QuarnHints takeHints();
    // The "events" process runs.
    bool listening() const { return child_ != nullptr; }
    // Status events recognised so far; never reset.
    quint64 sequence() const { return sequence_; }

    // After a successful listing: forgets the sessions it did not name, of what
    // was known when it was asked for (events up to `upTo`); what came in while
    // it ran stays until the next one.
    void forget(const QSet<QString>& named, quint64 upTo);
    // The session addresses whose last status is remembered.
    qsizetype known() const { return states_.size(); }
    // Reading rests until the current 0.65 s are over: they brought more lines
    // than can matter.
    bool resting() const { return resume_.active(); }

private:
    struct Child;

    void listen();
    void receive(const QByteArray& bytes);
    void handle(const QByteArray& line);
    void queue();
    void scheduleRetry();
    void ended(const QUuid& revision);
    // Reads a few chunks of the output; true when more may be waiting.
    bool readAvailable();
    // Leaves the rest of the output in the pipe until the current window is over.
    void rest();

    // A session's last status event: its signature, and the event's sequence.
    struct Known {
        QString signature;
        quint64 sequence = 0;
    };

    std::unique_ptr<Child> child_;
    TimerHandle retry_;
    TimerHandle followup_;
    TimerHandle resume_;
    QUuid revision_ = QUuid::createUuid();
    bool active_ = false;
    QByteArray bytes_;
    QHash<QString, Known> states_; // per session address
    // What the current 0.65 s have brought.
    double windowStart_ = -1e9;
    int windowLines_ = 0;
    qint64 windowBytes_ = 0;
    QuarnHints hints_;
    quint64 sequence_ = 0;
    QPointer<Model> model_;
};
