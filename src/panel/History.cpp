#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "slack/SlackConnection.h"

namespace {
constexpr int historyLimit = 16;
}

void Model::reset(QString target, bool remember, std::optional<QString> agent)
{
    if (remember) {
        if (!target.isEmpty())
            rememberPage(target, agent);
        else
            history = {}; // the start page forgets the trail
    }
    if (route() == QStringLiteral("slackRoom"))
        slack->inbox->setThreadID(std::nullopt);
    actionOpen = false;
    activeTool.reset();
    toolFile.reset();
    audioRows.clear();
    pageTitle.clear();
    pageParam.clear();
    // From here on, results of work started for the old page are dropped.
    generation = QUuid::createUuid();
    imageProfile = std::nullopt;
    preview = QString();
    route = target;
    filter = QStringLiteral("Alles");
    query = QString();
    notice = QString();
    loading = false;
    error.clear();
    data.clear();
    currentChat.reset();
    activeSkill.reset();
    submit = nullptr;
    draft = QString();
    selected = 0;
    settingsError = QString();
    appShell().focus();
}

void Model::rememberPage(const QString& before, std::optional<QString> agent)
{
    const QString& current = route();
    if (homeView() || current == before || current == QStringLiteral("Eingabe")
        || current == QStringLiteral("slackSetup") || loading())
        return;

    NavigationPage page;
    page.id = QUuid::createUuid();
    if (current == QStringLiteral("Chat"))
        page.conversation = conversations->selected;

    std::optional<PluginInfo> provider;
    if (activeTool) {
        const PluginInfo* it = plugins().commandFor(*activeTool);
        if (it)
            provider = *it;
    }
    if (provider)
        page.toolRevision = provider->revision;
    if (current == QStringLiteral("settings"))
        page.tab = preferencesTab();
    if (current == QStringLiteral("Ergebnis"))
        page.message = message();

    bool boundConversation = false;
    if (page.conversation)
        for (const Conversation& conversation : conversations->list)
            if (conversation.id == *page.conversation)
                boundConversation = conversation.agentID.has_value();
    if (boundConversation)
        page.owner = QStringLiteral("quarn");
    else if (provider)
        page.owner = provider->id;
    else
        page.owner = Plugins::provider(current);

    page.route = current;
    page.label = navigationTitle();
    page.query = query();
    page.filter = filter();
    page.selected = selected();
    page.agent = std::move(agent);
    page.title = pageTitle;
    page.parameter = pageParam;
    page.prompt = prompt();
    page.error = error;
    page.items = data;
    page.imageProfile = imageProfile();
    page.skill = activeSkill;
    page.tool = activeTool;
    page.file = toolFile;

    history.edit([&](QList<NavigationPage>& pages) {
        pages.append(std::move(page));
        if (pages.size() > historyLimit)
            pages.removeFirst();
    });
}

bool NavigationPage::available(const Model& model) const
{
    if (owner && !plugins().enabled(*owner))
        return false;
    if (tool) {
        const PluginInfo* it = plugins().commandFor(*tool);
        if (it)
            return toolRevision && *toolRevision == it->revision;
        return !toolRevision;
    }
    if (conversation) {
        for (const Conversation& item : model.conversations->list)
            if (item.id == *conversation)
                return true;
        return false;
    }
    return true;
}

void Model::back()
{
    if (actionOpen()) {
        actionOpen = false;
        return;
    }
    if (route() == QStringLiteral("slackRoom") && slack->inbox->threadID()) {
        slack->inbox->setThreadID(std::nullopt);
        return;
    }

    std::optional<NavigationPage> found;
    while (!found) {
        if (history->isEmpty()) {
            reset(QString(), true, std::nullopt);
            return;
        }
        NavigationPage page = history->last();
        history.edit([](QList<NavigationPage>& pages) { pages.removeLast(); });
        if (page.available(*this))
            found = std::move(page);
    }
    const NavigationPage& page = *found;

    reset(page.route, false, std::nullopt);
    activeTool = page.tool;
    toolFile = page.file;
    activeSkill = page.skill;
    imageProfile = page.imageProfile;
    pageParam = page.parameter;
    pageTitle = page.title;
    prompt = page.prompt;
    message = page.message;
    data = page.items;
    error = page.error;
    if (page.tab)
        preferencesTab = *page.tab;
    if (page.conversation)
        conversations->select(page.conversation);
    filter = page.filter;
    query = page.query;

    if (page.tool) {
        const PluginInfo* it = plugins().commandFor(*page.tool);
        if (it && it->id == QStringLiteral("audio"))
            loadAudio();
    }

    if (page.agent) {
        const QList<Row> list = rows();
        int index = -1;
        for (int i = 0; i < list.size(); ++i)
            if (list[i].agentID == page.agent) {
                index = i;
                break;
            }
        if (index < 0)
            index = std::clamp(page.selected, 0, std::max(0, int(list.size()) - 1));
        selected = index;
    } else {
        selected = page.selected;
    }

    if (page.route == QStringLiteral("Chat"))
        conversations->refreshAgents(chats());
}

void Model::returnTo(const QUuid& id)
{
    int index = -1;
    for (int i = 0; i < history->size(); ++i)
        if (history->at(i).id == id) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    if (route() == QStringLiteral("slackRoom"))
        slack->inbox->setThreadID(std::nullopt);
    history.edit([index](QList<NavigationPage>& pages) { pages.resize(index + 1); });
    back();
}
