// Conversations bound to Quarn sessions: the user's text is typed into the
// session, and the conversation shows the session's terminal as last read. Reads
// carry a ticket and sends a request id, so only the newest read and a send whose
// conversation still exists are applied.
#include "agents/ConversationBook.h"

#include "agents/api/Chat.h"
#include "base/Failure.h"
#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QPointer>

namespace {

// What a terminal conversation keeps of the session's screen.
constexpr qsizetype terminalLimit = 5500;

bool quarnOn()
{
    return plugins().enabled(QStringLiteral("quarn"));
}

bool resting(const Chat& session)
{
    return session.status == QStringLiteral("idle") || session.status == QStringLiteral("done");
}

// The state a session was read in: a change of status or turn calls for a new read.
QString fingerprint(const Chat& session)
{
    return session.state() + QString::number(session.turn.value_or(-1));
}

std::optional<Chat> listed(const QList<Chat>& sessions, const QString& identity)
{
    for (const Chat& session : sessions)
        if (session.identity() == identity)
            return session;
    return std::nullopt;
}

// Blocks: the session's terminal text, read afresh from a new listing.
QString readTerminal(const QString& identity)
{
    const std::optional<Chat> session = listed(Chat::parse(Chat::pluginChatData()), identity);
    if (!session)
        throw Failure(QStringLiteral("Sitzung nicht mehr aktiv"));
    return graphemeSuffix(
        bridgeText(QStringLiteral("read"), { { QStringLiteral("id"), session->address } }), terminalLimit);
}

} // namespace

void ConversationBook::attach(const Chat& chat)
{
    const QString identity = chat.identity();
    std::optional<QUuid> found;
    for (const Conversation& conversation : std::as_const(list))
        if (conversation.agentID == identity) {
            found = conversation.id;
            break;
        }
    if (!found) {
        Conversation conversation;
        conversation.profile = chat.address;
        conversation.provider = QStringLiteral("quarn");
        conversation.title = chat.label() + QStringLiteral("  ·  ") + chat.address;
        conversation.agentID = identity;
        list.append(conversation);
        found = conversation.id;
    }
    setSelected(found);
    const LaunchOptions options = launchOptions();
    if (!options.unitTest && !options.preview)
        read(chat, *found);
}

void ConversationBook::read(const Chat& chat, const QUuid& id)
{
    if (!quarnOn())
        return;
    Conversation* conversation = byID(id);
    if (!conversation)
        return;
    const QUuid ticket = QUuid::createUuid();
    conversation->terminalTicket = ticket;
    snapshots.insert(chat.identity(), fingerprint(chat));
    const QString identity = chat.identity();
    inBackground(
        this, [identity] { return readTerminal(identity); },
        [id, ticket](ConversationBook& book, Outcome<QString> outcome) {
            Conversation* read = book.byID(id);
            if (!read || read->terminalTicket != ticket || !quarnOn())
                return; // a newer read, a forgotten conversation or Quarn switched off
            if (outcome.value)
                read->terminal = *outcome.value;
            else
                read->detail = outcome.failure;
            Q_EMIT book.changed();
        });
}

void ConversationBook::refreshAgents(const QList<Chat>& chats)
{
    if (!owner || !appShell().panelVisible() || owner->route() != QStringLiteral("Chat"))
        return;
    const Conversation* shown = current();
    if (!shown || !shown->agentID)
        return;
    const std::optional<Chat> session = listed(chats, *shown->agentID);
    if (!session)
        return;
    const auto last = snapshots.constFind(session->identity());
    if (last == snapshots.constEnd() || *last != fingerprint(*session))
        read(*session, shown->id);
}

void ConversationBook::detachAgents()
{
    list.removeIf([](const Conversation& conversation) { return conversation.agentID.has_value(); });
    snapshots.clear();
    if (!byID(selected.value_or(QUuid())))
        selected = list.isEmpty() ? std::nullopt : std::optional<QUuid>(list.last().id);
    Q_EMIT changed();
}

void ConversationBook::sendToTerminal(Model& model, Conversation& conversation, const QString& text)
{
    const std::optional<Chat> session
        = quarnOn() ? listed(model.chats(), *conversation.agentID) : std::optional<Chat>();
    if (!session || !resting(*session)) {
        conversation.detail = QStringLiteral("Agent ist nicht bereit.");
        Q_EMIT changed();
        return;
    }
    const QUuid run = QUuid::createUuid();
    conversation.run = run;
    conversation.detail.clear();
    Q_EMIT changed();
    QPointer<Model> target(&model);
    const Chat chat = *session;
    inBackground(
        this, [chat, text] { return chat.send(text); },
        [run, chat, text, target](ConversationBook& book, Outcome<QString> outcome) {
            Conversation* sent = book.byRun(run);
            if (!sent)
                return;
            sent->run.reset();
            if (!outcome.value) {
                sent->detail = outcome.failure;
                Q_EMIT book.changed();
                return;
            }
            Line line;
            line.me = true;
            line.text = text;
            sent->lines.append(line);
            sent->draft.clear();
            sent->detail = QStringLiteral("Gesendet · Antwort im Terminal");
            const QUuid id = sent->id;
            Q_EMIT book.changed();
            if (target)
                target->updateChats();
            book.read(chat, id);
        });
}
