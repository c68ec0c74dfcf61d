// The canvas package's place in the native command resolution of the self-check:
// installed into the global registry alone, its command is found in the quick
// actions by text, by "/canvas" and by several of its keywords at once.
#include "base/Failure.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QDir>

namespace selfcheck {

namespace {

void quickActionFilter(Model& m)
{
    m.route = QStringLiteral("Schnellaktionen");
    for (const char* query : { "canv", "/canvas", "unendlich", "desktop fenster" }) {
        m.query = QString::fromUtf8(query);
        const QList<Row> rows = m.rows();
        ENSURE(!rows.isEmpty() && rows.first().tag == QStringLiteral("/canvas"));
    }
    m.query = QStringLiteral("kein-treffer-xyz");
    ENSURE(m.rows().isEmpty());
    m.query = QString();
    m.route = QString();
    say({ QStringLiteral("Quick action filter by text, slash and multiple keywords OK") });
}

void canvasPackageTests(Run& run)
{
    Plugins& registry = run.global ? *run.global : plugins();
    for (const PluginInfo& info : registry.available()) {
        if (info.id != QStringLiteral("canvas"))
            continue;
        registry.install(info);
        registry.reload();
        ENSURE(!info.commands.isEmpty() && registry.installed().size() == 1);
        const QString first = info.commands.first();
        const PluginInfo* command = registry.commandFor(first);
        ENSURE(command && command->id == info.id);
        if (Model* m = run.model) {
            const QList<Row> offered = m->commandRows(first);
            ENSURE(!offered.isEmpty() && offered.first().tag == QStringLiteral("/") + first);
            quickActionFilter(*m);
            // The page of the command lists something: the start rows while the canvas is off.
            m->route = first;
            m->activeTool = first;
            const bool listed = !m->rows().isEmpty();
            m->activeTool = std::nullopt;
            m->route = QString();
            ENSURE(listed);
        }
        if (!QDir(registry.folder).removeRecursively())
            throw Failure(QStringLiteral("Ordner konnte nicht entfernt werden: ") + registry.folder);
        registry.reload();
        ENSURE(!registry.commandFor(first));
        return;
    }
}
const Group canvasPackage("NativeCommands", canvasPackageTests);

} // namespace

} // namespace selfcheck
