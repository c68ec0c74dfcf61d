#include "selfcheck/Packages.h"

#include "base/Failure.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QDir>

namespace selfcheck {

QString installAlone(Run& run, const QString& id)
{
    Plugins& registry = run.global ? *run.global : plugins();
    for (const PluginInfo& info : registry.available()) {
        if (info.id != id)
            continue;
        registry.install(info);
        registry.reload();
        ENSURE(!info.commands.isEmpty() && registry.installed().size() == 1);
        const QString first = info.commands.first();
        const PluginInfo* command = registry.commandFor(first);
        ENSURE(command && command->id == id);
        if (Model* m = run.model) {
            const QList<Row> offered = m->commandRows(first);
            ENSURE(!offered.isEmpty() && offered.first().tag == QStringLiteral("/") + first);
        }
        return first;
    }
    return {};
}

void removeAlone(Run& run, const QString& command)
{
    Plugins& registry = run.global ? *run.global : plugins();
    if (Model* m = run.model) {
        m->route = command;
        m->activeTool = command;
        const bool listed = !m->rows().isEmpty();
        m->activeTool = std::nullopt;
        m->route = QString();
        ENSURE(listed);
    }
    if (!QDir(registry.folder).removeRecursively())
        throw Failure(QStringLiteral("Ordner konnte nicht entfernt werden: ") + registry.folder);
    registry.reload();
    ENSURE(!registry.commandFor(command));
}

} // namespace selfcheck
