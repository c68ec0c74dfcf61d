// The tiling page of the panel model. Until its full page lands it offers what
// starts and ends tiling: the row of the running start, the start row, and the
// stop row.
#include "panel/Model.h"
#include "tiling/TilingSession.h"
#include "tools/QuickTools.h"

namespace {
Row row(const char* icon, const QString& title, const QString& sub, const QString& tag, std::function<void()> run)
{
    Row result;
    result.icon = QString::fromUtf8(icon);
    result.title = title;
    result.sub = sub;
    result.tag = tag;
    result.run = std::move(run);
    return result;
}
} // namespace

QList<Row> Model::tilingRows(const PluginInfo&)
{
    if (!features || !features->tiling)
        return {};
    TilingSession* session = features->tiling.get();
    if (session->busy())
        return { row("hourglass", QStringLiteral("Fenster werden erfasst …"), QStringLiteral("Abbrechen"), QString(),
            [session] { session->stop(false); }) };
    if (!session->live()) {
        const QString sub = session->message().isEmpty()
            ? QStringLiteral("Aktuellen Schreibtisch aufteilen · ⌃⌥Esc zum Beenden")
            : session->message();
        return { row("play.circle", QStringLiteral("Fenster anordnen"), sub, QStringLiteral("↩"),
            [session] { session->start(); }) };
    }
    return { row("stop.circle", QStringLiteral("Beenden und Positionen wiederherstellen"),
        QStringLiteral("%1 Fenster").arg(session->windows.size()), QString(), [session] { session->stop(false); }) };
}
