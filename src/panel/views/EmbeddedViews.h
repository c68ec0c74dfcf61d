#pragma once

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class Model;
struct Row;
class QWidget;

// The one registry of the views that features show inside the panel: the page
// section's views (the conversation page, the Slack pages, the tiling overview,
// the plug-in and program settings, the voice destinations), the tabs' content of
// the settings that belong to a feature, and the sections at the top of a
// plug-in's settings page. Each feature provides its views from its own folder;
// the panel asks for them by name when the page comes on screen. A view nobody
// provided is an empty place.
//
// Section and tab views: "ConversationView", "SlackRoomView", "SlackReconnect",
// "SlackFilters", "SlackSetupPage", "SlackSetup", "SlackOptions", "CheckSlack",
// "TilingOverview", "PluginPreferences", "Preferences", "PluginOptions",
// "ShelfOptions", "CalendarOptions", "QuarnNoticeSettings", "VoiceDestinations".
namespace EmbeddedViews {

// Builds the view for the panel's model; `identity` is what the view is built
// for (the Slack room id, the plug-in id), empty for the others.
using Factory = std::function<QWidget*(Model& model, const QString& identity, QWidget* parent)>;

void provide(const QString& name, Factory factory);
bool provided(const QString& name);
// The provided view, else an empty placeholder; never null.
QWidget* make(const QString& name, Model& model, const QString& identity, QWidget* parent);
// The provided view, else none.
QWidget* makeIfProvided(const QString& name, Model& model, const QString& identity, QWidget* parent);

// The section at the top of a plug-in's settings page, by the plug-in's id; a
// factory may answer nullptr while its view is not there yet.
void provideSettings(const QString& plugin, Factory factory);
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
