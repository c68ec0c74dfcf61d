#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class MailInbox;
class Model;
class PreviewAccess;
class QWidget;
class ShelfController;
class TilingSession;
struct PluginInfo;

// A Boolean of the standard settings bound to one key: read each time it is
// asked for, written at once, `fallback` while the key is missing.
struct FlagSetting {
    QString key;
    bool fallback = false;

    bool value() const;
    void set(bool on) const;
};

// A number of the standard settings bound to one key.
struct NumberSetting {
    QString key;
    double fallback = 0;
    bool whole = false; // stored as an integer

    double value() const;
    void set(double number) const;
};

// What the tiling window manager's settings view is handed, in its field order.
struct TilingOptionsFields {
    TilingSession* session = nullptr;
    Model* m = nullptr;
    FlagSetting barOff { QStringLiteral("tilingBarOff") };
    FlagSetting glowOff { QStringLiteral("tilingNoGlow") };
    FlagSetting keysOff { QStringLiteral("tilingKeysOff") };
    FlagSetting noMotion { QStringLiteral("tilingNoMotion") };
    FlagSetting cli { QStringLiteral("tilingCLI") };
    FlagSetting swipe { QStringLiteral("tilingSwipe") };
    NumberSetting gap { QStringLiteral("tilingGap"), 12, true };
};

// What the dock's settings view is handed, in its field order. The settings
// tab "Dock" builds the view with the same fields (shelfOptionsFields()).
struct ShelfOptionsFields {
    ShelfController* controller = nullptr;
    FlagSetting noticesOff { QStringLiteral("dockNoticesOff") };
    FlagSetting widgetsOff { QStringLiteral("dockWidgetsOff") };
    FlagSetting right { QStringLiteral("shelfRight") };
    NumberSetting size { QStringLiteral("shelfSize"), 52 };
    NumberSetting magnify { QStringLiteral("shelfMagnify"), 100 };
    FlagSetting extraMotion { QStringLiteral("dockExtraMotion") };
    FlagSetting all { QStringLiteral("shelfAll") };
    FlagSetting hide { QStringLiteral("shelfHide") };
    FlagSetting noCounts { QStringLiteral("shelfNoCounts") };
    FlagSetting noShots { QStringLiteral("shelfNoShots") };
    FlagSetting noMinimize { QStringLiteral("shelfNoMinimize") };
    bool ax = false; // whether the accessibility interface grants access, asked when built
    PreviewAccess* capture = nullptr;
};

// What the mail settings view is handed.
struct MailSettingsFields {
    Model* m = nullptr;
    MailInbox* mail = nullptr;
};

// What the agent terminal's notice settings view is handed.
struct QuarnNoticeFields {
    FlagSetting mute { QStringLiteral("mute") };
    FlagSetting external { QStringLiteral("quarnReplyExternal") };
};

// The built-in sections at the top of a plug-in's settings page. Four of them are
// settings views of the subsystems that own the feature; those subsystems provide
// their view here, and until one does, its place stays empty. The Slack views come
// through the panel's embedded views ("SlackOptions", "CheckSlack", "SlackSetup").
namespace PluginSections {

template <class Fields> using View = std::function<QWidget*(const Fields& fields, QWidget* parent)>;

void provideTilingOptions(View<TilingOptionsFields> view);
void provideShelfOptions(View<ShelfOptionsFields> view);
void provideMailSettings(View<MailSettingsFields> view);
void provideQuarnNoticeSettings(View<QuarnNoticeFields> view);

// The fields as the plug-in page hands them (also for the settings tab "Dock").
TilingOptionsFields tilingOptionsFields(Model& m);
ShelfOptionsFields shelfOptionsFields();
MailSettingsFields mailSettingsFields(Model& m);

// The provided views; nullptr while their subsystem has not provided one.
QWidget* tilingOptions(Model& m, QWidget* parent);
QWidget* shelfOptions(QWidget* parent);
QWidget* mailSettings(Model& m, QWidget* parent);
QWidget* quarnNoticeSettings(QWidget* parent);

// One titled group of the plug-in page's form: a caption above its controls.
// The title is the widget's "title" property; an empty title draws none.
QWidget* group(const QString& title, QWidget* parent);

// The section for the plug-in's id ("tiling", "dock", "slack", "quarn", "email",
// "clipboard", "voice"); nullptr for every other id.
QWidget* options(const PluginInfo& plugin, Model& m, QWidget* parent);

// The processing choices of dictation, in order, and the one in effect: the
// stored "voiceProcessing", "Clean" when it is missing or names no choice.
const QStringList& voiceChoices();
QString voiceProcessing();

} // namespace PluginSections
