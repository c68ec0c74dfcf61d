#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class Model;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SegmentedPicker;

// The settings page: a segmented tab picker over a grouped form holding the tab
// that Model.preferencesTab names. The tab list follows the plug-in registry on
// every render ("Dock" only while the "dock" plug-in is active).
class Preferences : public QWidget {
    Q_OBJECT
public:
    // Registers the page with the panel's page section (route "settings").
    static void provide();

    static const QStringList& tabs();
    // The tabs shown now.
    static QStringList visibleTabs();

    explicit Preferences(Model& model, QWidget* parent = nullptr);

    SegmentedPicker* picker() const { return picker_; }
    // The tab whose content is shown ("Allgemein" for any unknown value).
    QString shownTab() const { return shownTab_; }
    QWidget* content() const { return content_; }

    // Checks the pasted key, then stores it through the keychain off the main
    // thread; `done` gets true when it was stored. The result line goes to
    // Model.settingsError.
    void save(const QString& account, const QString& value, std::function<void(bool)> done = {});
    // Whether a keychain write of save() is under way.
    bool saving() const { return saving_; }

    // The confirmation of "Verlauf löschen (N)", while it is shown.
    QMessageBox* clearTimerDialog() const;

Q_SIGNALS:
    // Emitted after every render of the page (tests wait for it).
    void rendered();

private:
    // One settings tab: its name, the plug-in without which it does not show, and
    // what it holds.
    struct Tab {
        QString name;
        QString plugin;
        QWidget* (*body)(Preferences& page);
    };
    // The tabs in picker order.
    static const std::vector<Tab>& table();

    void render();
    void rebuild();
    QWidget* general();
    QWidget* folders();
    QWidget* pictures();
    QWidget* embedded(QWidget* view);
    void refreshGeneral();
    void refreshFolders();
    void refreshPictures();

    Model& m_;
    SegmentedPicker* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QString shownTab_;
    QStringList shownTabs_;
    QStringList shownFolders_;
    bool shownQuarn_ = false;
    bool saving_ = false;
    QString gemini_;
    std::function<void()> refresh_;
};
