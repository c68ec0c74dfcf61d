#include "panel/views/EmbeddedViews.h"

#include "panel/Model.h"

#include <QHash>
#include <QWidget>

namespace EmbeddedViews {

namespace {
QHash<QString, Factory>& factories()
{
    static QHash<QString, Factory> table;
    return table;
}
ToolLookup& tools()
{
    static ToolLookup lookup;
    return lookup;
}
} // namespace

void provide(const QString& name, Factory factory) { factories().insert(name, std::move(factory)); }

bool provided(const QString& name) { return factories().contains(name); }

QWidget* make(const QString& name, Model& model, const QString& identity, QWidget* parent)
{
    QWidget* view = nullptr;
    const auto it = factories().constFind(name);
    if (it != factories().constEnd() && *it)
        view = (*it)(model, identity, parent);
    if (!view) {
        view = new QWidget(parent);
        view->setAttribute(Qt::WA_TranslucentBackground);
    }
    view->setObjectName(name);
    view->setProperty("identity", identity);
    return view;
}

void provideDockTools(ToolLookup lookup) { tools() = std::move(lookup); }

std::optional<DockTool> dockTool(const Row& row, const QString& route)
{
    // Only command rows of the start page and of the quick actions become tools.
    if (!route.isEmpty() && route != QStringLiteral("Schnellaktionen"))
        return std::nullopt;
    if (row.path || !row.tag.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (!tools())
        return std::nullopt;
    return tools()(row, route);
}

} // namespace EmbeddedViews
