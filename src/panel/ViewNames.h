#pragma once

#include <QString>
#include <QStringList>

// The names of the views of the view registry (panel/views/EmbeddedViews.h). The
// folder that asks for a view declares its name once, as a constant made by
// declareView(), beside the other names it asks for; a test asks the program for
// the declared names nothing provides.
QString declareView(const char* name);
// Every declared name, in the order of declaration.
QStringList declaredViews();

// The views the panel asks for.
namespace Views {
inline const QString preferences = declareView("Preferences");
inline const QString pluginPreferences = declareView("PluginPreferences");
inline const QString pluginOptions = declareView("PluginOptions");
inline const QString shelfOptions = declareView("ShelfOptions");
inline const QString calendarOptions = declareView("CalendarOptions");
inline const QString quarnNoticeSettings = declareView("QuarnNoticeSettings");
inline const QString conversationSettings = declareView("ConversationSettings");
inline const QString trackerSettings = declareView("TrackerSettings");
inline const QString voiceDestinations = declareView("VoiceDestinations");
} // namespace Views
