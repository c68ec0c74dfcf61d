#include "panel/views/EmbeddedViews.h"

#include "panel/Model.h"
#include "panel/views/Theme.h"

#include <QHash>
#include <QLabel>
#include <QWidget>

#include <utility>

namespace EmbeddedViews {

namespace {
// The tables, filled by the registrations at start and read on the main thread.
template <typename T> T& table()
{
    static T value;
    return value;
}
struct Factories : QHash<QString, Factory> { };
struct Sections : QHash<QString, Factory> { };
struct StandIns : QHash<QString, QString> { };

Factory& factory(const QString& name)
{
    return table<Factories>()[name];
}
ToolLookup& tools()
{
    return table<ToolLookup>();
}

QWidget* named(QWidget* view, const QString& name, const QString& identity)
{
    view->setObjectName(name);
    view->setProperty("identity", identity);
    return view;
}
} // namespace

Factory provide(const QString& name, Factory made)
{
    return std::exchange(factory(name), std::move(made));
}

bool provided(const QString& name)
{
    const auto it = table<Factories>().constFind(name);
    return it != table<Factories>().constEnd() && *it;
}

QWidget* standInView(const QString& line, QWidget* parent)
{
    auto* label = new QLabel(line, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(13));
    Theme::follow(label, [label] { label->setStyleSheet(Theme::css(Theme::secondary())); });
    return label;
}

void provideStandIn(const QString& name, const QString& line, Factory look)
{
    if (!look)
        look = [line](Model&, const QString&, QWidget* parent) { return standInView(line, parent); };
    provide(name, std::move(look));
    table<StandIns>().insert(name, line);
}

QString standIn(const QString& name)
{
    return table<StandIns>().value(name);
}

QWidget* makeIfProvided(const QString& name, Model& model, const QString& identity, QWidget* parent)
{
    const auto it = table<Factories>().constFind(name);
    if (it == table<Factories>().constEnd() || !*it)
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

Factory provideSettings(const QString& plugin, Factory made)
{
    return std::exchange(table<Sections>()[plugin], std::move(made));
}

QWidget* settings(const QString& plugin, Model& model, QWidget* parent)
{
    const auto it = table<Sections>().constFind(plugin);
    if (it == table<Sections>().constEnd() || !*it)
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
