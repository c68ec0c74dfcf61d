#pragma once

#include "agents/QuarnHint.h"
#include "agents/api/Chat.h"
#include "base/Published.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Model;
class QuarnQuestions;
class SerialQueue;

// One pending question of a Quarn session that waits for the user.
struct QuarnQuestion {
    QUuid id;
    Chat chat; // the session as it was when the question was raised
    QString text;

    bool operator==(const QuarnQuestion&) const = default;

    // Whether the question still belongs to the session in this state: the same
    // identity and turn, and the same status (idle and done counting as one).
    bool matches(const Chat& chat) const;

    // A line of agent output fit to be shown as a question: terminal escapes and
    // frame characters taken off, or none for prompts, hints, too short or too
    // long lines, control characters and anything that looks like a credential or
    // a web address.
    static std::optional<QString> clean(const QString& line);
    // The question at the end of a terminal text: the newest question line of the
    // last 14 lines, unless the user's own prompt or an agent's bullet line that
    // asks nothing comes first.
    static std::optional<QString> question(const QString& text);
    // The text a hint gives its session's question ("auth", "permission", a
    // question found in its message), or none: the terminal is read then.
    static std::optional<QString> fromHint(const QuarnHint& hint);
};

// What the Quarn client needs of the own dock. The dock controller is one (the
// dock knows the agents, never the other way round); the dock's folder makes it
// known through QuarnDockLink.
class QuarnDock : public QObject {
    Q_OBJECT
public:
    // The own dock is on.
    virtual bool dockOn() const = 0;
    // The dock's Quarn tile follows the pending questions.
    virtual void updateQuestionLayout() = 0;
    // The activity, approval and unread badges of all tool tiles.
    virtual void updateToolBadges() = 0;
    virtual QuarnQuestions& quarnQuestions() = 0;
};

namespace QuarnDockLink {
// The dock controller (main thread), and whether the dock shows notices and
// widgets at all (its settings; any thread).
void provide(std::function<QuarnDock*()> controller, std::function<bool()> noticesShown);
// The dock controller, none without a dock.
QuarnDock* controller();
// true without a dock that says otherwise.
bool noticesShown();
} // namespace QuarnDockLink

// The questions the own dock shows at the Quarn tile, newest first, one per
// session, at most 30. Main thread, except the terminal reads, which run one
// after another on the serial queue "local.delvane.quarn.questions"; every
// read carries a ticket of its session, and only the newest ticket's result is
// applied.
class QuarnQuestions : public QObject {
    Q_OBJECT
public:
    template <class T> using Field = Published<T, QuarnQuestions>;

    QuarnQuestions();
    ~QuarnQuestions() override;

    Field<QList<QuarnQuestion>> items { this, {} };
    Field<int> index { this, 0 }; // the shown question

    // The shown question, none when `index` is outside `items`.
    std::optional<QuarnQuestion> current() const;
    // Moves the shown question, limited to the list.
    void step(int delta);
    // Adds or replaces the question of one session and shows it.
    void insert(const QuarnQuestion& question);
    // Removes a question (answered or hidden).
    void remove(const QuarnQuestion& question);
    // Drops the questions of sessions that moved on, and the tickets of sessions
    // no longer waiting.
    void reconcile(const QList<Chat>& chats);
    // Forgets every question and every look-up in flight.
    virtual void reset();
    // Raises questions after a session refresh: `chats` is the new list (the
    // model's), `old` the previous one, `hints` what the event stream collected.
    void update(
        Model& model, const QList<Chat>& chats, const QList<Chat>& old, const QuarnHints& hints, QuarnDock& controller);

    // The "quarn" plug-in is on and neither "mute", "dockNoticesOff" nor
    // "dockWidgetsOff" is set. Any thread.
    static bool enabled();

    // Tickets of the look-ups in flight, per session identity.
    const QHash<QString, QUuid>& tickets() const { return tickets_; }
    // Blocks until the look-ups issued so far have run (their results then wait
    // on the main queue). Not from the reader itself.
    void waitForLookUps();

    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void lookUp(const Chat& chat, const std::optional<QuarnHint>& hint, const QUuid& ticket, Model& model,
        QuarnDock& controller);
    void apply(
        const Chat& chat, const QUuid& ticket, const std::optional<QString>& text, Model& model, QuarnDock& controller);
    SerialQueue& reader();

    QHash<QString, QUuid> tickets_;
    std::unique_ptr<SerialQueue> reader_;
};
