// Choosing a Quarn session on the "ask" and "agents" pages: its terminal
// conversation, or with a skill an input page whose text goes to the session as a
// job, the terminal preview of that page, and bringing the session forward.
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

void Model::chat(const Chat& session)
{
    if (!activeSkill) {
        openAgent(session);
        return;
    }
    if (session.status != QStringLiteral("idle") && session.status != QStringLiteral("done")) {
        focusChat(session);
        return;
    }
    const Entry skill = *activeSkill; // the reset clears it
    reset(QStringLiteral("Eingabe"), true, std::nullopt);
    prompt = sessionTitle(session);
    detail = session.agent + QStringLiteral(" · Quarn · ") + skill.name;
    currentChat = session;
    submit = [this, session, skill](const QString& text) {
        job(QStringLiteral("Quarn · ") + sessionTitle(session), false, [session, skill, text] {
            return session.send(
                QStringLiteral("Verwende den lokalen Skill unter ") + skill.path + QStringLiteral(". ") + text);
        });
    };
}

void Model::readChat(const Chat& session)
{
    const QUuid page = generation;
    preview = QStringLiteral("Lade Terminalansicht …");
    const QString identity = session.identity();
    inBackground(
        this,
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

void Model::focusChat(const Chat& session)
{
    inBackground(
        this,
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
