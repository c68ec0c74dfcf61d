#include "selfcheck/Packages.h"

#include "base/Failure.h"
#include "base/Record.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QDir>

#include <map>
#include <vector>

namespace selfcheck {

namespace {

std::map<QString, std::vector<PackageCheck>>& packageChecks()
{
    static std::map<QString, std::vector<PackageCheck>> checks;
    return checks;
}

std::vector<ResolverCheck>& resolverChecks()
{
    static std::vector<ResolverCheck> checks;
    return checks;
}

// The page of the command lists something, with the fixtures the pages of the
// activity monitor and the audio devices show without a system to ask.
void pageCheck(Model& m, const QString& id, const QString& command)
{
    m.route = command;
    m.activeTool = command;
    if (id == QStringLiteral("monitor")) {
        Record sample;
        sample.title = QStringLiteral("Beispiel");
        sample.id = QStringLiteral("0");
        m.data = { sample };
    }
    if (id == QStringLiteral("audio"))
        m.audioRows = { Row::make("speaker", QStringLiteral("Testgerät"), QString(), [] {}) };
    ENSURE(!m.rows().isEmpty());
}

void nativeCommandTests(Run& run)
{
    Plugins& registry = run.global ? *run.global : plugins();
    for (const PluginInfo& info : registry.available()) {
        if (!Plugins::native().contains(info.id))
            continue;
        registry.install(info);
        registry.reload();
        ENSURE(!info.commands.isEmpty() && registry.installed().size() == 1);
        const QString command = info.commands.first();
        const PluginInfo* owner = registry.commandFor(command);
        ENSURE(owner && owner->id == info.id);
        Model* m = run.model;
        if (m) {
            const QList<Row> offered = m->commandRows(command);
            ENSURE(!offered.isEmpty() && offered.first().tag == QStringLiteral("/") + command);
        }
        for (const ResolverCheck& resolves : resolverChecks())
            resolves(run, info.id, command);
        const auto checks = packageChecks().find(info.id);
        if (checks != packageChecks().end())
            for (const PackageCheck& check : checks->second)
                check(run, command);
        if (m) {
            pageCheck(*m, info.id, command);
            m->activeTool = std::nullopt;
            m->route = QString();
        }
        if (!QDir(registry.folder).removeRecursively())
            throw Failure(QStringLiteral("Ordner konnte nicht entfernt werden: ") + registry.folder);
        registry.reload();
        ENSURE(!registry.commandFor(command));
    }
    say({ QStringLiteral("Independent native command resolution and rows OK") });
}
const Group nativeCommands("NativeCommands", nativeCommandTests);

} // namespace

NativePackage::NativePackage(const char* id, PackageCheck check)
{
    packageChecks()[QString::fromUtf8(id)].push_back(std::move(check));
}

CommandResolver::CommandResolver(ResolverCheck check)
{
    resolverChecks().push_back(std::move(check));
}

} // namespace selfcheck
