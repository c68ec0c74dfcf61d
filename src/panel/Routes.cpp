#include "panel/Model.h"

#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

void Model::openWebLink(const QUrl& url)
{
    // Links from manifests, events and script output could name a local program
    // (file: or a custom scheme); only web pages are opened, anything else is
    // treated like a link that does not parse.
    if (!isWebLink(url))
        return;
    appShell().hide();
    workspace().openUrl(url);
}

void Model::go(QString target)
{
    const Page* page = Pages::find(target);
    if (page && page->forward && page->forwardFirst) {
        page->forward(*this);
        return;
    }
    // A plug-in command wins over a page of the same name.
    if (plugins().commandFor(target)) {
        quickCommand(target, QString());
        return;
    }
    if (auto link = plugins().link(target)) {
        openWebLink(*link);
        return;
    }
    // A route of a first-party plug-in that is off never shows an empty page.
    if (auto provider = Plugins::provider(target); provider && !plugins().enabled(*provider)) {
        go(QStringLiteral("plugins"));
        return;
    }
    if (page && page->forward) {
        page->forward(*this);
        return;
    }

    reset(target, true, std::nullopt);
    if (page && page->open)
        page->open(*this, generation);
}

QString Model::title() const
{
    if (!pageTitle.isEmpty())
        return pageTitle;
    for (const CommandAction& action : actions())
        if (action[0] == route())
            return action[2];
    return route();
}

bool Model::homeView() const
{
    return route().isEmpty() && query().isEmpty() && filter() == QStringLiteral("Alles");
}

bool Model::normal() const
{
    const Page* page = Pages::find(route());
    return !page || page->normal;
}

bool Model::ready() const
{
    if (!currentChat)
        return true;
    const QString target = currentChat->key();
    for (const Chat& session : chats()) {
        if (session.key() != target || session.turn != currentChat->turn)
            continue;
        if (session.status == QStringLiteral("idle") || session.status == QStringLiteral("done"))
            return true;
    }
    return false;
}

QString Model::navigationTitle() const
{
    if (const Page* page = Pages::find(route()); page && page->title)
        return page->title(*this);
    if (activeSkill)
        return activeSkill->name;
    return title();
}
