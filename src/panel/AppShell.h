#pragma once

#include <QString>
#include <QUuid>

#include <optional>

class ShelfController;
class PinController;

// What the panel model and the features need of the application object: the
// panel's show, hide and focus, its visibility, the toast operation and the two
// dock controllers the application owns. The application installs itself here;
// until it does (and in tests that install nothing) a quiet stand-in answers:
// hidden panel, inactive application, no dock controllers.
class AppShell {
public:
    virtual ~AppShell() = default;

    virtual void show() = 0;
    // Orders the panel out, ends the dock's search input, resets a plain page when
    // the pinned bar is active and gives the activation back.
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual bool panelVisible() const = 0;
    // Delvane is the frontmost application.
    virtual bool active() const = 0;
    // Raises a toast card.
    virtual void toast(const QString& title, const QString& info, std::optional<QUuid> job = std::nullopt) = 0;

    virtual ShelfController* shelf() = 0;
    virtual PinController* pin() = 0;
};

// The installed shell, else the stand-in. Main thread.
AppShell& appShell();
// Installs a shell (the application at launch, tests); nullptr returns to the stand-in.
void setAppShell(AppShell* shell);
