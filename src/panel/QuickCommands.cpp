#include "panel/Model.h"

#include "dock/ShelfController.h"
#include "mail/MailInbox.h"
#include "platform/FileChooser.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "tiling/TilingSession.h"
#include "tools/FanSession.h"
#include "tools/QuickTools.h"

void Model::quickCommand(QString command, QString seed)
{
    const PluginInfo* it = plugins().commandFor(command);
    if (!it)
        return;
    const PluginInfo plugin = *it;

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

    const QString& id = plugin.id;
    if (id == QStringLiteral("monitor")) {
        QuickTools* tools = features.get();
        runTool<QList<Record>>(
            command, [tools] { return tools->processes(); },
            [this](QList<Record> records) {
                data = records;
                announce();
            });
    } else if (id == QStringLiteral("clipboard")) {
        if (pref().boolean(QStringLiteral("clipRecord")))
            features->capture();
    } else if (id == QStringLiteral("fans")) {
        features->fans->refresh(*this);
    } else if (id == QStringLiteral("tiling")) {
        Q_EMIT features->tiling->changed();
        announce();
    } else if (id == QStringLiteral("audio")) {
        loadAudio();
    } else if (id == QStringLiteral("email")) {
        mail->load(*this, false, std::nullopt);
    }
}

void Model::fileTools(const QUrl& url)
{
    if (!plugins().enabled(QStringLiteral("files")))
        return;
    go(QStringLiteral("datei"));
    toolFile = url;
    announce();
}

void Model::chooseFile()
{
    if (auto path = fileChooser().chooseFile())
        fileTools(QUrl::fromLocalFile(*path));
}
