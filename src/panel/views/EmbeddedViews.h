#pragma once

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class Model;
struct Row;
class QWidget;

// The page section shows views that belong to the feature subsystems (the
// conversation page, the Slack pages, the tiling overview, the plug-in and program
// settings, the voice destinations). Each feature provides its view here under
// the view's name; the panel asks for it when the page comes on screen. Until a
// feature provides one, the section shows an empty place.
//
// Names: "ConversationView", "SlackRoomView", "SlackFilters", "SlackSetup",
// "SlackOptions", "CheckSlack", "TilingOverview", "PluginPreferences",
// "Preferences", "VoiceDestinations".
namespace EmbeddedViews {

// Builds the view for the panel's model; `identity` is what the view is built
// for (the Slack room id, the plug-in id), empty for the others.
using Factory = std::function<QWidget*(Model& model, const QString& identity, QWidget* parent)>;

void provide(const QString& name, Factory factory);
bool provided(const QString& name);
// The provided view, else an empty placeholder; never null.
QWidget* make(const QString& name, Model& model, const QString& identity, QWidget* parent);

// The dock tool a panel row becomes (its id and image), when the dock knows one.
struct DockTool {
    QString id;
    QPixmap image;
};
using ToolLookup = std::function<std::optional<DockTool>(const Row& row, const QString& route)>;
void provideDockTools(ToolLookup lookup);
std::optional<DockTool> dockTool(const Row& row, const QString& route);

} // namespace EmbeddedViews
