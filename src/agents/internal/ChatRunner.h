#pragma once

#include "agents/ConversationBook.h"
#include "base/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Subprocess;

// How a CLI conversation's request reaches the "dialog" script and how its reply
// lines come back.
namespace ChatRunner {

inline constexpr qsizetype draftLimit = 65536; // bytes of UTF-8, after trimming
inline constexpr qsizetype bufferLimit = 3999999; // unconsumed output
inline constexpr qsizetype answerLimit = 2000000; // bytes of UTF-8
inline constexpr qsizetype historyLimit = 18000; // characters
inline constexpr int transcriptLines = 12;
inline constexpr double publishInterval = 0.075;
// How long a child is given between SIGTERM and SIGKILL.
inline constexpr double killGrace = 2.0;
// How long the output is still read once the script has exited, for what a
// process it left behind may hold open.
inline constexpr double exitGrace = 0.2;

// The last 12 lines, "Nutzer: " or "Assistent: " and the text, one per line.
QString transcript(const QList<Line>& lines);
// What goes out as "history": nothing for Codex (it keeps its own thread), else
// the last 18,000 characters of the transcript.
QString history(const QString& provider, const QString& transcript);
QByteArray request(
    const Conversation& conversation, const QString& text, const QString& history, const std::optional<QString>& image);
// The program's environment with the agents' search path.
QStringList environment();

} // namespace ChatRunner

// Reads the dialog script's output: JSON objects, one per line. Knows nothing of
// processes or clocks; the caller hands in the time of each chunk.
class ReplyStream {
public:
    // What the conversation shows next: its answer line and, when the reply named
    // one, the thread.
    struct Update {
        std::optional<QString> thread;
        QString answer;
    };

    // Takes the next chunk of output; returns false once the request has ended
    // with an error (error() says which), after which nothing more is read.
    bool feed(QByteArrayView bytes, double now, QList<Update>& out);
    // The end of the output: none when the request was answered, else the error.
    // An answer the interval held back is handed out first.
    std::optional<QString> end(QList<Update>& out);
    // When an answer is held back: the time it is due, so that a pause in the
    // output does not hide what already came. flush() hands it out once it is.
    std::optional<double> due() const;
    void flush(double now, QList<Update>& out);
    const std::optional<QString>& error() const { return error_; }
    bool answered() const { return answered_; }

private:
    void take(QByteArrayView line, double now, QList<Update>& out);
    void fail(const QString& text);

    QByteArray buffer_;
    QString answer_;
    qsizetype answerBytes_ = 0;
    bool answered_ = false;
    bool held_ = false; // the answer changed since it was last handed out
    std::optional<double> lastPublished_;
    std::optional<QString> error_;
};

// One request's dialog process, from the launch to the reaping. The child leads a
// process group of its own, so stopping it ends whatever it started too.
class ChatChild {
public:
    ChatChild(QString node, QString script, QStringList environment);
    ~ChatChild();
    ChatChild(const ChatChild&) = delete;
    ChatChild& operator=(const ChatChild&) = delete;

    // Main thread. Throws LaunchError.
    void launch();
    bool launched() const;
    int pid() const;

    // Writes the request, reads the replies until the output ends, then makes sure
    // no process of the group is left and reaps the child. Blocks: one thread of
    // its own per request. `publish` gets each update, `done` the outcome (none:
    // answered).
    void serve(const QByteArray& request, const std::function<void(const ReplyStream::Update&)>& publish,
        const std::function<void(const std::optional<QString>&)>& done);

    // Any thread: SIGTERM to the group now, SIGKILL about two seconds later.
    void terminate();
    // Blocks until serve() has reaped the child, at most until `deadline` (seconds
    // of the steady clock); true when it has.
    bool waitServed(double deadline);
    static double steadyNow();

private:
    bool readerLoop(const QByteArray& request, ReplyStream& stream,
        const std::function<void(const ReplyStream::Update&)>& publish, std::optional<QString>& failure);
    void reap(bool ending);

    QString node_, script_;
    QStringList environment_;
    std::unique_ptr<Subprocess> process_;
    UniqueFd input_, output_, wake_, pidfd_;
    mutable std::mutex mutex_;
    std::condition_variable served_;
    bool launched_ = false;
    bool finished_ = false;
    std::optional<double> terminatedAt_;
};
