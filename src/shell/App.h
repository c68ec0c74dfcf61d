#pragma once

#include "base/LaunchOptions.h"
#include "platform/HotKeys.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class Card;
class QAction;
class QKeyEvent;
class KeyMonitor;
class Model;
class Panel;
class PinController;
class QLineEdit;
class QMenu;
class ShelfController;
class StatusItem;

// The application object: owns the launcher's model, the two dock controllers, the
// panel, the status item, the panel's hot key, the toast cards and the key monitor
// for the life of the process, and runs start-up and shutdown in their fixed order.
// Main thread only.
class App : public QObject {
    Q_OBJECT
public:
    // The launch options decide the test modes, "--preview" and "--open-slack".
    explicit App(LaunchOptions options);
    // The options of a command line (the program's path first).
    explicit App(const QStringList& arguments = {});
    ~App() override;

    std::unique_ptr<Model> m;
    std::unique_ptr<PinController> pin;
    std::unique_ptr<ShelfController> shelf;
    std::unique_ptr<Panel> panel;
    StatusItem* item = nullptr;
    HotKeyRef hotkey = 0;
    QPointer<QLineEdit> search;
    QList<Card*> cards;
    std::unique_ptr<KeyMonitor> monitor;
    std::optional<RunningApp> previous;

    // --- delegate callbacks ---
    void applicationDidFinishLaunching();
    // Runs the shutdown order; later calls do nothing.
    void applicationWillTerminate();
    void applicationDidResignActive();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    void installEditMenu();
    // The menus installEditMenu built ("Delvane", "Bearbeiten").
    const QList<QMenu*>& mainMenu() const { return menus_; }
    // The status item's menu: the tracker's clock while it times, then the items of
    // the "Delvane" menu.
    QMenu* statusMenu() const { return tray_.get(); }
    void statusClick(double x);
    void updateClock();
    void restoreStatusImage();

    // --- the panel ---
    void show();
    void hide();
    // The panel out of sight, the pinned bar without the keys; nothing else changes.
    void orderOut();
    void toggle();
    void focus();
    // The screen under the mouse pointer, else the main screen; none without a display.
    std::optional<ScreenInfo> screen() const;
    bool configureHotKey(int index);

    // --- toasts ---
    void toast(const QString& title, const QString& info, std::optional<QUuid> job = std::nullopt);
    void toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString> slackRoom,
        std::optional<QString> dockSender = std::nullopt, const QImage& dockPhoto = {});
    void stack();
    void dismiss(Card* card);
    // A click on a card: closes it and opens what it reports.
    void openCard(Card* card);

    bool panelVisible() const;
    // Delvane is the frontmost application.
    bool active() const;
    // The panel or the pinned bar takes the keys.
    bool panelKey() const;

    // --- the launch options ---
    const LaunchOptions& options() const { return options_; }
    // Whether the panel shortcut could be registered at launch.
    bool shortcutRegistered() const { return shortcutRegistered_; }
    // Whether a command line starts a test mode (LaunchOptions::testMode).
    static bool isTestMode(const QStringList& arguments);

    // The one handler of every global hot key of the program.
    static int handleHotKey(const HotKeyEvent* event);
    // What the local key monitor does with a key-down event for a window of ours;
    // true consumes it.
    bool keyDown(QKeyEvent* event, QWidget* window);
    // The launcher's panel is being ordered out: let go of the dock that showed it.
    void mainPanelOrderingOut();

    // Ends the program through the shutdown order ("Delvane beenden") with an exit status.
    static void terminate(int status = 0);

private:
    // The launch from the preview on, once the plug-in registry has its tables.
    void finishLaunching();
    void registerShortcutWithFallback();
    QMenu* trayMenu();
    // configureHotKey, storing the choice only when `save` says so.
    bool registerShortcut(int index, bool save);
    void placePanel();
    // focus(); `selectText` selects the search field's whole text, as a panel that
    // shows again does, so that typing replaces the last query.
    void focusField(bool selectText);
    QString shortcutLabel(int index) const;
    // What losing the activation does: the panel and the dock's search end.
    void resignActive();

    LaunchOptions options_;
    // Since the panel was last given the keys, and whether the window system has
    // reported the program active since.
    QElapsedTimer madeKey_;
    bool awaitingKeys_ = false;
    bool shortcutRegistered_ = false;
    bool terminated_ = false;
    QList<QMenu*> menus_;
    std::unique_ptr<QMenu> tray_;
    QAction* clockEntry_ = nullptr;
    // What the model and the features reach of the application (AppShell).
    std::unique_ptr<class AppShell> shell_;
};

// The one application object, created by main.
extern App* app;
