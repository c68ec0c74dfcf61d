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
QHash<QString, Factory>& sections()
{
    static QHash<QString, Factory> table;
    return table;
}
ToolLookup& tools()
{
    static ToolLookup lookup;
    return lookup;
}

QWidget* named(QWidget* view, const QString& name, const QString& identity)
{
    view->setObjectName(name);
    view->setProperty("identity", identity);
    return view;
}
} // namespace

void provide(const QString& name, Factory factory)
{
    factories().insert(name, std::move(factory));
}

bool provided(const QString& name)
{
    const auto it = factories().constFind(name);
    return it != factories().constEnd() && *it;
}

QWidget* makeIfProvided(const QString& name, Model& model, const QString& identity, QWidget* parent)
{
    const auto it = factories().constFind(name);
    if (it == factories().constEnd() || !*it)
        return nullptr;
    QWidget* view = (*it)(model, identity, parent);
    return view ? named(view, name, identity) : nullptr;
}

QWidget* make(const QString& name, Model& model, const QString& identity, QWidget* parent)
{
    if (QWidget* view = makeIfProvided(name, model, identity, parent))
        return view;
    auto* empty = new QWidget(parent);
    empty->setAttribute(Qt::WA_TranslucentBackground);
    return named(empty, name, identity);
}

void provideSettings(const QString& plugin, Factory factory)
{
    sections().insert(plugin, std::move(factory));
}

QWidget* settings(const QString& plugin, Model& model, QWidget* parent)
{
    const auto it = sections().constFind(plugin);
    if (it == sections().constEnd() || !*it)
        return nullptr;
    return (*it)(model, plugin, parent);
}

void provideDockTools(ToolLookup lookup)
{
    tools() = std::move(lookup);
}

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
