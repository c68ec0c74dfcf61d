// The chat profiles of the command-line agents and the ways into the conversation
// page: for a profile, a seed text, a file, a Quarn session, or (with a skill) an
// input page whose question runs as a job.
#include "agents/ConversationBook.h"
#include "base/Globals.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

namespace {

bool quarnOn()
{
    return plugins().enabled(QStringLiteral("quarn"));
}

// The record a conversation was started from, for a fresh one of the same profile.
Record profileOf(const Conversation& conversation)
{
    return Record { conversation.title, QString(), conversation.profile, conversation.homePath, std::nullopt };
}

bool busy(const Conversation& conversation)
{
    return !conversation.draft.isEmpty() || conversation.run || conversation.attachment;
}

} // namespace

void ConversationBook::loadProfiles(Model& model)
{
    const QUuid load = QUuid::createUuid();
    model.profilesID = load;
    model.profiles.clear();
    model.announce();
    const auto call = model.callBridge;
    inBackground(
        &model, [call] { return call(QStringLiteral("providers"), {}); },
        [load](Model& m, Outcome<QList<Record>> outcome) {
            if (m.profilesID != load)
                return; // a newer load is under way
            m.profiles = outcome.value.value_or(QList<Record>());
            m.profileError = outcome.value ? QString() : outcome.failure;
            m.announce();
        });
}

void ConversationBook::chooseModel(Model& model, const Record& profile)
{
    model.reset(QStringLiteral("Modell"), true, std::nullopt);
    model.imageProfile = profile;
    model.loading = true;
    const auto call = model.callBridge;
    const QString id = profile.id;
    model.forPage<QList<Record>>(
        [call, id] {
            return call(QStringLiteral("codexModels"), { { "id", id } });
        },
        [&model](Outcome<QList<Record>> outcome) {
            if (outcome.value)
                model.data = *outcome.value;
            else
                model.error = outcome.failure;
            model.loading = false;
        });
}

Record Model::defaultChatProfile() const
{
    if (!profiles.isEmpty())
        return profiles.first();
    return Record { QStringLiteral("Codex · Standard"), QString(), QStringLiteral("codex0"), home() + "/.codex",
        std::nullopt };
}

void Model::openThread(std::optional<Record> profile, QString seed)
{
    ConversationBook& book = *conversations;
    if (profile) {
        book.select(*profile, false);
    } else {
        const Conversation* shown = book.current();
        // A seed is a question for an agent of ours, never text for a terminal.
        if (!shown || (!seed.isEmpty() && shown->agentID))
            book.select(defaultChatProfile(), false);
    }
    if (!seed.isEmpty()) {
        if (const Conversation* shown = book.current(); shown && busy(*shown))
            book.select(profileOf(*shown), true);
        book.setDraft(seed);
    }
    const Conversation* shown = book.current();
    enterChat(shown ? shown->agentID : std::nullopt);
}

void Model::openFileChat(const QUrl& url)
{
    conversations->select(chatProfiles().first(), true);
    openThread(std::nullopt, QString());
    conversations->setFile(url);
}

void Model::enterChat(std::optional<QString> agent)
{
    const bool fromStart = homeView() || (route() == QStringLiteral("Chat") && history->isEmpty());
    if (fromStart && agent && quarnOn()) {
        // Going back from the session's conversation lands on the session list.
        NavigationPage sessions;
        sessions.id = QUuid::createUuid();
        sessions.route = QStringLiteral("agents");
        sessions.label = QStringLiteral("Quarn");
        sessions.filter = QStringLiteral("Alles");
        sessions.agent = agent;
        sessions.owner = QStringLiteral("quarn");
        history = QList<NavigationPage> { sessions };
    }
    reset(QStringLiteral("Chat"), true, agent);
    prompt = agent ? QStringLiteral("Quarn") : QStringLiteral("Chat");
}

void Model::openAgent(const Chat& session)
{
    if (!quarnOn())
        return;
    conversations->attach(session);
    enterChat(session.key());
}

void Model::cli(const Record& profile)
{
    const std::optional<Entry> skill = activeSkill; // the reset below clears it
    if (!skill) {
        openThread(profile, QString());
        return;
    }
    reset(QStringLiteral("Eingabe"), true, std::nullopt);
    prompt = profile.title;
    detail = QStringLiteral("Skill · ") + skill->name + QStringLiteral(" · Anleitung wird mitgesendet");
    currentChat.reset();
    const QString skillPath = skill->path;
    submit = [this, profile, skillPath](const QString& text) {
        job(profile.title, false, [profile, skillPath, text] {
            return bridgeText(
                QStringLiteral("ask"), { { "text", text }, { "id", profile.id }, { "skill", skillPath } });
        });
    };
}
