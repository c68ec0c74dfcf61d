// The Quarn sessions: listing them through the client, sending to one and
// bringing one forward through the "quarn" plug-in's bridge methods, and the
// panel model's refresh of its session list.
#include "agents/AgentPrefs.h"
#include "agents/ConversationBook.h"
#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "agents/api/Chat.h"
#include "agents/internal/QuarnClient.h"
#include "base/Failure.h"
#include "base/Queues.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <algorithm>

namespace {

// The session list is small; a client that prints this much is not listing sessions.
constexpr qint64 listLimit = 16 * 1024 * 1024;

const QString changedText = QStringLiteral("Der Chat hat sich geändert. Bitte öffne ihn erneut über /ask.");

bool quarnOn()
{
    return plugins().enabled(QStringLiteral("quarn"));
}

void activateQuarn()
{
    const QString bundle = AgentPrefs::quarnBundleID.value();
    for (const RunningApp& app : workspace().running())
        if (app.bundleId == bundle) {
            workspace().activate(app.pid, Workspace::NoOptions);
            return;
        }
}

} // namespace

QByteArray Chat::pluginChatData()
{
    if (!quarnOn())
        throw Failure(QStringLiteral("Quarn ist deaktiviert."));
    return QuarnClient::run({ QStringLiteral("ls"), QStringLiteral("--json") }, listLimit);
}

QString Chat::send(const QString& text) const
{
    if (text.isEmpty() || !restingStatus(status))
        throw Failure(changedText);
    // Text goes only to a session that still waits in the turn the caller saw.
    const QList<Chat> sessions = parse(pluginChatData());
    const auto now = std::find_if(
        sessions.begin(), sessions.end(), [&](const Chat& session) { return session.identity() == identity(); });
    if (now == sessions.end() || !restingStatus(now->status) || now->turn != turn)
        throw Failure(changedText);
    bridgeRaw(QStringLiteral("send"), { { QStringLiteral("id"), address }, { QStringLiteral("text"), text } });
    return QStringLiteral("An ") + label() + QStringLiteral("  ·  ") + address
        + QStringLiteral(" gesendet. Die Antwort erscheint in Quarn.");
}

void Chat::focus() const
{
    const BridgeOptions options { { QStringLiteral("id"), address } };
    try {
        bridgeRaw(QStringLiteral("focus"), options);
    } catch (const std::exception&) {
        // A sub-agent that cannot be focused may still be peeked at; its own
        // failure is the one that counts then.
        if (!parent)
            throw;
        bridgeRaw(QStringLiteral("peek"), options);
    }
    onMain(activateQuarn);
}

void QuarnUpdates::updateChats(Model& model)
{
    if (!quarnOn() || model.listener)
        return;
    model.listener = true;
    const QuarnHints taken = takeHints();
    // What the stream knew when the list was asked for; what comes in meanwhile
    // is not the listing's to judge.
    const quint64 asked = sequence();
    struct Listing {
        QList<Chat> chats;
        QSet<QString> named;
    };
    inBackground(
        &model,
        [] {
            Listing listing;
            listing.chats = Chat::parse(Chat::pluginChatData(), &listing.named);
            return listing;
        },
        [taken, asked](Model& m, Outcome<Listing> outcome) {
            m.listener = false;
            // Switched off meanwhile: the switch has cleared the sessions.
            if (!quarnOn())
                return;
            if (!outcome.value) {
                if (outcome.failure == m.quarnError)
                    return;
                m.quarnError = outcome.failure;
                m.announce();
                return;
            }
            if (m.quarnStream)
                m.quarnStream->forget(outcome.value->named, asked);
            const bool hadError = !m.quarnError.isEmpty();
            m.quarnError.clear();
            const QList<Chat> old = m.chats();
            const QList<Chat>& fresh = outcome.value->chats;
            if (fresh == old && m.loadedChats && taken.isEmpty()) {
                if (hadError)
                    m.announce(); // the error row goes
                return;
            }
            m.loadedChats = true;
            m.chats = fresh;
            QuarnDock* dock = QuarnDockLink::controller();
            if (dock)
                dock->quarnQuestions().update(m, fresh, old, taken, *dock);
            m.conversations->refreshAgents(fresh);
            if (dock)
                dock->updateToolBadges();
        });
}
