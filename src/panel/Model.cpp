#include "panel/Model.h"
#include "plugins/ScriptHost.h"

#include "agents/ConversationBook.h"
#include "agents/QuarnUpdates.h"
#include "dock/ShelfController.h"
#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "panel/AppShell.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "slack/SlackConnection.h"
#include "tools/QuickTools.h"
#include "tools/Tracker.h"

// The feature objects come into being in declaration order: conversations,
// quick tools (with their controllers), Slack, Mail, the calendar store, the
// tracker, the idle agent-terminal stream and the file-search queue.
Model::Model()
    : conversations(std::make_unique<ConversationBook>())
    , features(std::make_unique<QuickTools>())
    , slack(std::make_unique<SlackConnection>())
    , mail(std::make_unique<MailInbox>())
    , events(std::make_unique<CalendarStore>())
    , tracker(std::make_unique<Tracker>(pref()))
    , quarnStream(std::make_unique<QuarnUpdates>())
    , fileSearch(std::make_unique<OperationQueue>(QStringLiteral("local.delvane.file-search")))
{
    // Script plug-ins run in the worker program; tests put a stand-in here.
    runScript = [](const PluginInfo& plugin, const QString& command, const QString& text) {
        return ScriptHost::run(plugin, command, text);
    };
}

Model::~Model()
{
    eventChange.cancel();
    // Searches still running hold the model only weakly; stop them before the
    // fields they would report to go away.
    fileSearch->cancelAll();
    fileSearch.reset();
}

void Model::announce()
{
    Q_EMIT changed();
}

QSet<QString> Model::storedHiddenCalendars()
{
    const QStringList stored = pref().stringList(QStringLiteral("hiddenCalendars"));
    return QSet<QString>(stored.begin(), stored.end());
}

// Every assignment of the query, also of the same text: the selection goes back
// to the first row, the dock's field follows and a new search starts.
void Model::queryAssigned(Model& model)
{
    model.selected = 0;
    if (ShelfController* shelf = appShell().shelf())
        shelf->updateQuery();
    model.search();
}

void Model::showPanel()
{
    appShell().show();
}

bool isWebLink(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}
