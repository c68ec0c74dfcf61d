#include "panel/Model.h"

#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "plugins/Plugins.h"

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
    if (const Page* page = Pages::find(route()); page && page->leave)
        page->leave(*this);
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
    const Page* shown = Pages::find(current);
    if (homeView() || current == before || (shown && !shown->remembered) || loading())
        return;

    NavigationPage page;
    page.id = QUuid::createUuid();

    const PluginInfo* provider = activeTool ? plugins().commandFor(*activeTool) : nullptr;
    if (provider) {
        page.toolRevision = provider->revision;
        page.owner = provider->id;
    } else {
        page.owner = Plugins::provider(current);
    }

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
    // What the page keeps beyond this (the conversation shown, the settings tab),
    // and who owns it then.
    if (shown && shown->snapshot)
        shown->snapshot(*this, page);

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
        if (const PluginInfo* now = plugins().commandFor(*tool))
            return toolRevision && *toolRevision == now->revision;
        return !toolRevision;
    }
    return Pages::historyAvailable(model, *this);
}

void Model::back()
{
    if (actionOpen()) {
        actionOpen = false;
        return;
    }
    if (const Page* page = Pages::find(route()); page && page->back && page->back(*this))
        return;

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
    const Page* restored = Pages::find(page.route);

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
    Pages::restoreHistory(*this, page);
    filter = page.filter;
    query = page.query;

    if (const NativePage* tool = Pages::nativeOf(*this); tool && tool->restore)
        tool->restore(*this);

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

    if (restored && restored->returned)
        restored->returned(*this);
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
    if (const Page* page = Pages::find(route()); page && page->leave)
        page->leave(*this);
    history.edit([index](QList<NavigationPage>& pages) { pages.resize(index + 1); });
    back();
}
