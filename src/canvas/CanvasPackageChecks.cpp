// The canvas package's place in the native command resolution of the self-check:
// installed into the global registry alone, its command is found in the quick
// actions by text, by "/canvas" and by several of its keywords at once.
#include "panel/Model.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/Packages.h"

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

const NativePackage canvasPackage("canvas", [](Run& run, const QString&) {
    if (run.model)
        quickActionFilter(*run.model);
});

} // namespace

} // namespace selfcheck
