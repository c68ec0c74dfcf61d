#pragma once

#include "platform/Workspace.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Card;
class Model;
class PinController;
class QLineEdit;
class QWidget;
class ShelfController;

// What the panel model, the views and the features need of the application
// object: the panel's show, hide and focus, its visibility, the toast operation,
// the panel shortcut, the shutdown and the two dock controllers the application
// owns. The application installs itself here; until it does (and in tests that
// install nothing) a quiet stand-in answers: hidden panel, inactive application,
// no dock controllers.
class AppShell {
public:
    virtual ~AppShell() = default;

    virtual void show() = 0;
    // Orders the panel out, ends the dock's search input, resets a plain page when
    // the pinned bar is active and gives the activation back.
    virtual void hide() = 0;
    virtual void focus() = 0;
    // Orders the panel out and lets the pinned bar give up the keys; nothing else
    // of the panel's state changes (unlike hide).
    virtual void orderOut() { }
    virtual bool panelVisible() const = 0;
    // Delvane is the frontmost application.
    virtual bool active() const = 0;
    // The main panel or the pinned bar's panel is the key window.
    virtual bool panelKey() const { return false; }
    // Raises a toast card; only cards with a Slack room or a job id become dock notices.
    virtual void toast(const QString& title, const QString& info, std::optional<QUuid> job = std::nullopt,
        std::optional<QString> slackRoom = std::nullopt, std::optional<QString> sender = std::nullopt,
        const QImage& photo = {})
        = 0;
    // Lays the toast cards out again (after their corner changed).
    virtual void stack() { }
    // Closes one toast card.
    virtual void dismiss(Card*) { }
    // A click on a toast card: closes it and opens what it reports.
    virtual void openCard(Card*) { }
    // How many toast cards show.
    virtual int cardCount() const { return 0; }
    // The toast cards that show, oldest first.
    virtual QList<Card*> toastCards() const { return {}; }
    // The dock's tool tiles show their badges anew (the Slack tile its unread count).
    virtual void updateToolBadges() { }

    // Registers the panel shortcut of that choice; false when it is taken.
    virtual bool configureHotKey(int) { return false; }
    // The launcher's search field, for the focus.
    virtual void setSearchField(QLineEdit*) { }
    virtual QLineEdit* searchField() const { return nullptr; }
    // The launcher's panel window, none before launch.
    virtual QWidget* panelWindow() const { return nullptr; }
    // The status item shows the time tracker's clock again.
    virtual void updateClock() { }
    // The status item shows the program's own icon again (after a dictation's waveform).
    virtual void restoreStatusImage() { }
    // Ends the program through the shutdown order, with an exit status.
    virtual void terminate(int) { }

    // The application that was in front before the panel opened; none before the
    // first time or when it was this program.
    virtual std::optional<RunningApp> previous() const { return std::nullopt; }

    // The two dock controllers, for the dock's own folder.
    virtual ShelfController* shelf() = 0;
    virtual PinController* pin() = 0;
};

// The installed shell, else the stand-in. Main thread.
AppShell& appShell();
// Installs a shell (the application at launch, tests); nullptr returns to the stand-in.
void setAppShell(AppShell* shell);

// Opens a file or folder in its application, or starts an application, through the
// workspace; when that cannot be done a toast says why. Main thread.
void openOrSay(const QString& path);
