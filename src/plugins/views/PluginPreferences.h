#pragma once

#include "base/Setting.h"
#include "panel/PanelPrefs.h"
#include "plugins/PluginInfo.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class Model;
class QVBoxLayout;

// Opens the settings page of one plug-in, the same way for every caller: a reset
// to "pluginSettings" that remembers the current page, then the page's parameter
// and title (the reset clears both, so they come after it).
void openPluginSettings(Model& m, const PluginInfo& plugin);

// The settings page of one installed plug-in (the route "pluginSettings"): the
// activation button while it is off; otherwise its built-in section and one
// control per declared setting. The plug-in is the installed one whose id is the
// model's page parameter. Values are stored per manifest revision, so a changed
// manifest starts again from its defaults.
class PluginPreferences : public QWidget {
    Q_OBJECT
public:
    // Longest value a setting keeps, in user-perceived characters.
    static constexpr qsizetype valueLimit = 500;

    explicit PluginPreferences(Model& m, QWidget* parent = nullptr);

    // Lets the panel show this page for the route "pluginSettings".
    static void provide();

    // The working copy of the plug-in's values, keyed by setting key.
    const QMap<QString, QString>& values() const { return values_; }

    // The plug-in shown: the first installed one whose id is the page parameter.
    std::optional<PluginInfo> plugin() const;
    // Reads the values again from the settings store (empty when not installed).
    void load();
    // The text a setting's control shows: its value, else its fallback.
    QString field(const PluginSetting& setting) const;
    // Every change of a control: cut to the limit, kept and written, all keys at once.
    void write(const PluginSetting& setting, const QString& text);
    // "Standardwerte wiederherstellen": forgets the stored values.
    void restoreDefaults();

    // Draws the page from the registry and the values now (changes of the model
    // redraw it after the events in flight).
    void redraw();

    // The page's Quarn section binds the same key as the settings tab "Allgemein".
    Setting<bool> cliFirst = PanelPrefs::cliFirst;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRedraw();
    void rebuild(const std::optional<PluginInfo>& plugin, bool active);
    QWidget* control(const PluginSetting& setting, QWidget* parent);
    void syncControls();

    Model& m_;
    QMap<QString, QString> values_;
    QString loadedKey_; // the settings key the values were read for
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QString shape_;
    bool pending_ = false;
    bool loaded_ = false;
};
