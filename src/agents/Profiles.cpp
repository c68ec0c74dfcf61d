// The chat profiles of the command-line agents and the ways into the conversation
// page: for a profile, a seed text, a file, a Quarn session, or (with a skill) an
// input page whose question runs as a job.
#include "agents/AgentChats.h"

#include "agents/ConversationBook.h"
#include "agents/Jobs.h"
#include "agents/QuarnUpdates.h"
#include "agents/api/Chat.h"
#include "base/Globals.h"
#include "base/Steps.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "panel/Seams.h"
#include "plugins/Plugins.h"

#include <QPointer>

#include <utility>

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
    if (deferNextLoad_) {
        deferNextLoad_ = false;
        deferredLoad_ = load;
        return;
    }
    deferredLoad_.reset();
    fetchProfiles(model, load);
}

void ConversationBook::wantProfiles(Model& model)
{
    if (!deferredLoad_)
        return;
    const QUuid load = *deferredLoad_;
    deferredLoad_.reset();
    if (model.profilesID == load)
        fetchProfiles(model, load);
}

void ConversationBook::withProfiles(Model& model, std::function<void()> then)
{
    wantProfiles(model);
    if (!profilesUnderWay_) {
        then();
        return;
    }
    profileWaiters_.append(std::move(then));
}

void ConversationBook::fetchProfiles(Model& model, const QUuid& load)
{
    profilesUnderWay_ = true;
    const auto call = model.callBridge;
    QPointer<ConversationBook> book(this);
    inBackground(
        &model, [call] { return call(QStringLiteral("providers"), {}); },
        [load, book](Model& m, Outcome<QList<Record>> outcome) {
            if (m.profilesID != load)
                return; // a newer load is under way
            m.profiles = outcome.value.value_or(QList<Record>());
            m.profileError = outcome.value ? QString() : outcome.failure;
            m.announce();
            if (!book)
                return;
            book->profilesUnderWay_ = false;
            const QList<std::function<void()>> waiters = std::exchange(book->profileWaiters_, {});
            for (const auto& then : waiters)
                then();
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

Record AgentChats::defaultChatProfile(const Model& model)
{
    if (!model.profiles.isEmpty())
        return model.profiles.first();
    return Record { QStringLiteral("Codex · Standard"), QString(), QStringLiteral("codex0"), home() + "/.codex",
        std::nullopt };
}

QList<Record> AgentChats::chatProfiles(const Model& model)
{
    QList<Record> list = model.profiles;
    if (list.isEmpty())
        list.append(defaultChatProfile(model));
    list.append(Record { QStringLiteral("Ollama · lokal"), QStringLiteral("127.0.0.1"), QStringLiteral("ollama"),
        QString(), std::nullopt });
    return list;
}

void AgentChats::openThread(Model& model, std::optional<Record> profile, QString seed)
{
    ConversationBook& book = *model.conversations;
    const Conversation* selected = book.current();
    // A seed is a question for an agent of ours, never text for a terminal.
    const bool needsDefault = !profile && (!selected || (!seed.isEmpty() && selected->agentID));
    if (needsDefault) {
        // The default is the first loaded profile: wait for a load under way.
        book.withProfiles(model, [&model, seed] { chooseThread(model, std::nullopt, seed); });
        return;
    }
    chooseThread(model, std::move(profile), std::move(seed));
}

void AgentChats::chooseThread(Model& model, std::optional<Record> profile, const QString& seed)
{
    ConversationBook& book = *model.conversations;
    if (profile) {
        book.select(*profile, false);
    } else {
        const Conversation* shown = book.current();
        if (!shown || (!seed.isEmpty() && shown->agentID))
            book.select(defaultChatProfile(model), false);
    }
    if (!seed.isEmpty()) {
        if (const Conversation* shown = book.current(); shown && busy(*shown))
            book.select(profileOf(*shown), true);
        book.setDraft(seed);
    }
    const Conversation* shown = book.current();
    enterChat(model, shown ? shown->agentID : std::nullopt);
}

void AgentChats::openFileChat(Model& model, const QUrl& url)
{
    model.conversations->withProfiles(model, [&model, url] {
        model.conversations->select(chatProfiles(model).first(), true);
        chooseThread(model, std::nullopt, QString());
        model.conversations->setFile(url);
    });
}

void AgentChats::enterChat(Model& model, std::optional<QString> agent)
{
    model.conversations->wantProfiles(model); // the page offers and checks them
    const bool fromStart = model.homeView() || (model.route() == QStringLiteral("Chat") && model.history->isEmpty());
    if (fromStart && agent && quarnOn()) {
        // Going back from the session's conversation lands on the session list.
        NavigationPage sessions;
        sessions.id = QUuid::createUuid();
        sessions.route = QStringLiteral("agents");
        sessions.label = QStringLiteral("Quarn");
        sessions.filter = QStringLiteral("Alles");
        sessions.agent = agent;
        sessions.owner = QStringLiteral("quarn");
        model.history = QList<NavigationPage> { sessions };
    }
    model.reset(QStringLiteral("Chat"), true, agent);
    model.prompt = agent ? QStringLiteral("Quarn") : QStringLiteral("Chat");
}

void AgentChats::openAgent(Model& model, const Chat& session)
{
    if (!quarnOn())
        return;
    model.conversations->attach(session);
    enterChat(model, session.key());
}

void AgentChats::cli(Model& model, const Record& profile)
{
    const std::optional<Entry> skill = model.activeSkill; // the reset below clears it
    if (!skill) {
        openThread(model, profile, QString());
        return;
    }
    model.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    model.prompt = profile.title;
    model.detail = QStringLiteral("Skill · ") + skill->name + QStringLiteral(" · Anleitung wird mitgesendet");
    model.currentChat.reset();
    const QString skillPath = skill->path;
    model.submit = [&model, profile, skillPath](const QString& text) {
        Jobs::run(model, profile.title, false, [profile, skillPath, text] {
            return bridgeText(
                QStringLiteral("ask"), { { "text", text }, { "id", profile.id }, { "skill", skillPath } });
        });
    };
}

void AgentChats::updateChats(Model& model)
{
    model.quarnStream->updateChats(model);
}

void AgentChats::loadProfiles(Model& model)
{
    model.conversations->loadProfiles(model);
}

void AgentChats::chooseModel(Model& model, const Record& profile)
{
    model.conversations->chooseModel(model, profile);
}

namespace {
const Registration chatMembers([] {
    Seams::provide<&Model::defaultChatProfile>(&AgentChats::defaultChatProfile);
    Seams::provide<&Model::chatProfiles>(&AgentChats::chatProfiles);
    Seams::provide<&Model::openThread>(&AgentChats::openThread);
    Seams::provide<&Model::openFileChat>(&AgentChats::openFileChat);
    Seams::provide<&Model::enterChat>(&AgentChats::enterChat);
    Seams::provide<&Model::openAgent>(&AgentChats::openAgent);
    Seams::provide<&Model::cli>(&AgentChats::cli);
    Seams::provide<&Model::chat>(&AgentChats::chat);
    Seams::provide<&Model::readChat>(&AgentChats::readChat);
    Seams::provide<&Model::focusChat>(&AgentChats::focusChat);
    Seams::provide<&Model::updateChats>(&AgentChats::updateChats);
    Seams::provide<&Model::loadProfiles>(&AgentChats::loadProfiles);
    Seams::provide<&Model::chooseModel>(&AgentChats::chooseModel);
});
} // namespace
