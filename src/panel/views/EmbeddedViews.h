#pragma once

#include "panel/ViewNames.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class Model;
struct Row;
class QWidget;

// The one registry of the views that features show inside the panel: the views
// of the page section, the content of the settings tabs that belong to a feature,
// the parts a feature adds to another one's view (the voice buttons of the
// conversation page), and the sections at the top of a plug-in's settings page.
// The folder that asks for a view declares its name (panel/ViewNames.h); each
// feature provides its views from its own folder, and the panel asks for them by
// name when the page comes on screen. A feature that is not built yet provides a
// stand-in that says so (provideStandIn).
namespace EmbeddedViews {

// Builds the view for the panel's model; `identity` is what the view is built
// for (the Slack room id, the plug-in id), empty for the others.
using Factory = std::function<QWidget*(Model& model, const QString& identity, QWidget* parent)>;

// Provides the view of that name; answers the factory it replaces (tests put it
// back), none for the first.
Factory provide(const QString& name, Factory factory);
bool provided(const QString& name);
// Provides the stand-in of a view whose feature is not built yet: one line that
// says so ("… ist in dieser Version von Delvane noch nicht eingebaut."), drawn by
// `look` in the style of its place, else as one line of plain text.
void provideStandIn(const QString& name, const QString& line, Factory look = {});
// The line of the stand-in provided for a view; empty for the views of features
// that are built.
QString standIn(const QString& name);
// The stand-in's line on its own: plain text in the secondary colour, with no
// room around it (the place gives it that).
QWidget* standInView(const QString& line, QWidget* parent);
// The provided view, else an empty place; never null.
QWidget* make(const QString& name, Model& model, const QString& identity, QWidget* parent);
// The provided view, else none.
QWidget* makeIfProvided(const QString& name, Model& model, const QString& identity, QWidget* parent);

// The section at the top of a plug-in's settings page, by the plug-in's id.
Factory provideSettings(const QString& plugin, Factory factory);
QWidget* settings(const QString& plugin, Model& model, QWidget* parent);

// The dock tool a panel row becomes (its id and image), when the dock knows one.
struct DockTool {
    QString id;
    QPixmap image;
};
using ToolLookup = std::function<std::optional<DockTool>(const Row& row, const QString& route)>;
void provideDockTools(ToolLookup lookup);
std::optional<DockTool> dockTool(const Row& row, const QString& route);

} // namespace EmbeddedViews
