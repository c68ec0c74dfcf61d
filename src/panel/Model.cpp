#include "panel/Model.h"

#include "panel/AppShell.h"
#include "panel/PanelPrefs.h"
#include "plugins/ScriptHost.h"

Steps<Model&>& Model::creation()
{
    static Steps<Model&> steps { "conversations", "features", "slack", "mail", "events", "tracker", "quarnStream" };
    return steps;
}

Steps<Model&, const std::optional<QString>&>& Model::switching()
{
    static Steps<Model&, const std::optional<QString>&> steps { "quick tools", "agents", "tool page", "dock",
        "quarn stream", "email", "slack", "dock questions", "quarn", "calendar" };
    return steps;
}

Steps<Model&>& Model::queried()
{
    static Steps<Model&> steps { "dock" };
    return steps;
}

Steps<Model&>& Model::refreshHooks()
{
    static Steps<Model&> steps { "quarn stream", "calendar" };
    return steps;
}

Steps<Model&>& Model::sleeping()
{
    static Steps<Model&> steps { "voice", "quarn stream" };
    return steps;
}

Steps<Model&>& Model::waking()
{
    static Steps<Model&> steps { "quarn stream", "calendar" };
    return steps;
}

// The feature objects come into being in declaration order: conversations,
// quick tools (with their controllers), Slack, Mail, the calendar store, the
// tracker, the idle agent-terminal stream; then the file-search queue.
Model::Model()
{
    creation().run(*this);
    fileSearch = std::make_unique<OperationQueue>(QStringLiteral("local.delvane.file-search"));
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
    scheduleUpdate();
}

void Model::scheduleUpdate()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_ = false;
            Q_EMIT updated();
        },
        Qt::QueuedConnection);
}

QSet<QString> Model::storedHiddenCalendars()
{
    const QStringList stored = PanelPrefs::hiddenCalendars.value();
    return QSet<QString>(stored.begin(), stored.end());
}

// Every assignment of the query, also of the same text: the selection goes back
// to the first row, the dock's field follows and a new search starts.
void Model::queryAssigned(Model& model)
{
    model.selected = 0;
    queried().run(model);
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
