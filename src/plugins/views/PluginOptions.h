#pragma once

#include "plugins/PluginInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class FormSection;
class Model;
class LineLabel;
class PlainButton;
class ProminentButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The settings tab "Plugins": the installed plug-ins with their switches
// ("Installiert") and the catalogue with install, activate and open buttons
// ("Plugin Store"), filtered by one search field. The view shown is the model's
// `storeOpen`, so the tab opens in the view used last unless a route sets it.
class PluginOptions : public QWidget {
    Q_OBJECT
public:
    // At most this many rows are drawn; the header still counts every match.
    static constexpr int rowLimit = 60;
    // The web catalogue the "Web ↗" button opens.
    static QString webCatalogue();
    // Ids the store lists beside the catalogue once installed (and the built-in ids).
    static const QStringList& storeIds();

    explicit PluginOptions(Model& m, QWidget* parent = nullptr);

    // The search text and the message of the last install attempt.
    const QString& needle() const { return needle_; }
    void setNeedle(const QString& text);
    const QString& problem() const { return problem_; }
    // The catalogue entries not yet installed, as last refreshed.
    const QList<PluginInfo>& catalog() const { return catalog_; }
    void refresh();

    // The plug-ins of the view shown that match the search, in order (all of
    // them; only the first rowLimit are drawn). While the store view shows, an
    // entry keeps the place it first had there: one that is installed from it
    // stays in its row with the buttons of an installed plug-in, so the rows under
    // the pointer do not move. The places are given anew when the tab shows again
    // or the view changes.
    QList<PluginInfo> entries() const;
    // The text a search looks in: id, name, detail, keywords and "/" + each command.
    static QString searchText(const PluginInfo& plugin);
    // The row's command line: "/" + the command key of each command.
    static QString commandLine(const PluginInfo& plugin);

    // The buttons' actions.
    void install(const PluginInfo& entry);
    void activate(const PluginInfo& plugin);
    void open(const PluginInfo& plugin);
    void configure(const PluginInfo& plugin);
    void switchPlugin(const PluginInfo& plugin, bool on);
    void reloadFolder();
    void openFolder();
    void openWeb();

    // Draws the tab from the model and the registry now (changes of the model
    // redraw it after the events in flight).
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRedraw();
    QWidget* row(const PluginInfo& plugin, bool store, QWidget* parent);
    QList<PluginInfo> inPlace(const QList<PluginInfo>& base) const;

    Model& m_;
    QString needle_;
    QString problem_;
    QList<PluginInfo> catalog_;
    // The ids of the store view in the order they were first drawn.
    mutable QStringList storePlaces_;
    bool shownStore_ = false;

    PlainButton* installedTab_ = nullptr;
    PlainButton* storeTab_ = nullptr;
    QLineEdit* search_ = nullptr;
    ProminentButton* web_ = nullptr;
    ProminentButton* folder_ = nullptr;
    ProminentButton* reload_ = nullptr;
    QLabel* problemLine_ = nullptr;
    QWidget* issues_ = nullptr;
    FormSection* listSection_ = nullptr;
    QLabel* header_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    bool pending_ = false;
};
