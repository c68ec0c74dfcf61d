#include "panel/Model.h"

#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "platform/FileChooser.h"
#include "plugins/Plugins.h"

void Model::quickCommand(QString command, QString seed)
{
    const PluginInfo* found = plugins().commandFor(command);
    if (!found)
        return;
    const PluginInfo plugin = *found;

    if (auto link = plugins().link(command)) {
        openWebLink(*link);
        return;
    }

    if (plugin.api == 2) {
        reset(QStringLiteral("Eingabe"), true, std::nullopt);
        prompt = plugin.name;
        detail = QStringLiteral("Lokaler Textbefehl · ") + plugin.id + QStringLiteral(" · maximal 64 KB");
        currentChat.reset();
        QPointer<Model> self(this);
        submit = [self, command, plugin](const QString& text) {
            if (!self)
                return;
            // A plug-in changed or reinstalled since the page opened runs nothing.
            const PluginInfo* now = plugins().commandFor(command);
            if (!now || now->revision != plugin.revision)
                return;
            const QString commandID = command.section(':', -1);
            const auto run = self->runScript;
            self->job(plugin.name, false, [run, plugin, commandID, text] {
                if (!run)
                    throw Failure(QStringLiteral("Plugin abgebrochen. Zeitlimit, Fehler oder ungültige Textausgabe."));
                return run(plugin, commandID, text);
            });
        };
        activeTool = command;
        draft = seed;
        return;
    }

    reset(command, true, std::nullopt);
    activeTool = command;
    query = seed; // mirrors into the dock and starts the search itself
    selected = 0;

    if (const NativePage* page = Pages::native(plugin.id); page && page->open)
        page->open(*this, command);
}

bool Model::failureShowsPanel(const QString& plugin, const QString& command)
{
    const NativePage* page = Pages::native(plugin);
    return page && page->failureShowsPanel.contains(command);
}

void Model::fileTools(const QUrl& url)
{
    if (!plugins().enabled(QStringLiteral("files")))
        return;
    // "datei" is the "files" plug-in's command: its page shows the file's actions.
    go(QStringLiteral("datei"));
    toolFile = url;
    announce();
}

void Model::chooseFile()
{
    if (auto path = fileChooser().chooseFile({ QStringLiteral("Datei auswählen"), false, appShell().panelWindow() }))
        fileTools(QUrl::fromLocalFile(*path));
}

namespace {
// The "files" plug-in's page: choose a file, then the actions for it.
const Registration filesPage([] {
    NativePage files;
    files.plugin = QStringLiteral("files");
    files.rows = [](Model& m, const PluginInfo&) { return m.filesPluginRows(); };
    Pages::addNative(std::move(files));
});
} // namespace
