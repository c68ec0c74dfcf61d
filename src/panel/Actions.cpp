#include "panel/Model.h"

#include "panel/AppCatalog.h"
#include "panel/AppShell.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
Row action(const char* icon, const QString& title, std::function<void()> run)
{
    Row row;
    row.icon = QString::fromUtf8(icon);
    row.title = title;
    row.run = std::move(run);
    return row;
}

void copyText(Model& model, const QString& text)
{
    if (QClipboard* board = QGuiApplication::clipboard()) {
        board->clear();
        board->setText(text);
    }
    model.notice = QStringLiteral("Kopiert");
}
} // namespace

QList<Row> Model::actionsForSelection()
{
    const QList<Row> list = rows();
    const int i = selected();
    // The query is read when an action runs, not when the list is built.
    auto draftChat = [this] { openThread(std::nullopt, query()); };
    if (i < 0 || i >= list.size())
        return { action("sparkles", QStringLiteral("Im Chat öffnen"), draftChat) };

    const Row row = list[i];
    QList<Row> actions;
    actions.append(action("return", QStringLiteral("Öffnen · ") + row.title, [row] {
        if (row.run)
            row.run();
    }));
    if (row.path) {
        const QString path = *row.path;
        const QUrl url = QUrl::fromLocalFile(path);
        actions.append(action("folder", QStringLiteral("Im Finder zeigen"), [path] {
            workspace().reveal({ path });
            appShell().hide();
        }));
        actions.append(action("doc.on.doc", QStringLiteral("Pfad kopieren"), [this, path] { copyText(*this, path); }));
        // An application is started, not attached or converted.
        if (!isAppBundle(path)) {
            actions.append(
                action("sparkles", QStringLiteral("An einen neuen Chat anhängen"), [this, url] { openFileChat(url); }));
            if (plugins().enabled(QStringLiteral("files")))
                actions.append(action("doc.on.doc", QStringLiteral("Dateiaktionen"), [this, url] { fileTools(url); }));
        }
    }
    if (row.tag.startsWith('/')) {
        const QString command = row.tag.mid(1);
        const PluginInfo* it = plugins().commandFor(command);
        if (it && it->api == 2)
            actions.append(action("text.cursor", QStringLiteral("Mit aktuellem Text öffnen"),
                [this, command] { quickCommand(command, query()); }));
    }
    if (!query().isEmpty() && !query().startsWith('/'))
        actions.append(action("sparkles", QStringLiteral("Suchtext als Entwurf übernehmen"), draftChat));
    const QString title = row.title;
    actions.append(
        action("doc.on.clipboard", QStringLiteral("Titel kopieren"), [this, title] { copyText(*this, title); }));
    return actions;
}
