// Choosing a Quarn session on the "ask" and "agents" pages: its terminal
// conversation, or with a skill an input page whose text goes to the session as a
// job, the terminal preview of that page, and bringing the session forward.
#include "agents/AgentChats.h"

#include "agents/Jobs.h"
#include "agents/api/Chat.h"
#include "base/Failure.h"
#include "base/Queues.h"
#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Bridge.h"
#include "panel/Model.h"

namespace {

// What the input page's preview keeps of the session's screen.
constexpr qsizetype previewLimit = 6000;

QString sessionTitle(const Chat& session)
{
    return session.label() + QStringLiteral("  ·  ") + session.address;
}

} // namespace

void AgentChats::chat(Model& model, const Chat& session)
{
    if (!model.activeSkill) {
        openAgent(model, session);
        return;
    }
    if (session.status != QStringLiteral("idle") && session.status != QStringLiteral("done")) {
        focusChat(model, session);
        return;
    }
    const Entry skill = *model.activeSkill; // the reset clears it
    model.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    model.prompt = sessionTitle(session);
    model.detail = session.agent + QStringLiteral(" · Quarn · ") + skill.name;
    model.currentChat = session;
    model.submit = [&model, session, skill](const QString& text) {
        Jobs::run(model, QStringLiteral("Quarn · ") + sessionTitle(session), false, [session, skill, text] {
            return session.send(
                QStringLiteral("Verwende den lokalen Skill unter ") + skill.path + QStringLiteral(". ") + text);
        });
    };
}

void AgentChats::readChat(Model& model, const Chat& session)
{
    const QUuid page = model.generation;
    model.preview = QStringLiteral("Lade Terminalansicht …");
    const QString identity = session.identity();
    inBackground(
        &model,
        [identity] {
            for (const Chat& listed : Chat::parse(Chat::pluginChatData()))
                if (listed.identity() == identity)
                    return graphemeSuffix(
                        bridgeText(QStringLiteral("read"), { { QStringLiteral("id"), listed.address } }), previewLimit);
            throw Failure(QStringLiteral("Chat wurde beendet."));
        },
        [page](Model& m, Outcome<QString> outcome) {
            if (m.generation != page)
                return;
            if (!outcome.value)
                m.preview = outcome.failure;
            else
                m.preview = outcome.value->isEmpty() ? QStringLiteral("Terminal ist leer") : *outcome.value;
        });
}

void AgentChats::focusChat(Model& model, const Chat& session)
{
    inBackground(
        &model,
        [session] {
            session.focus();
            return true;
        },
        [](Model& m, Outcome<bool> outcome) {
            if (outcome.value)
                appShell().orderOut();
            else
                m.notice = outcome.failure;
        });
}
