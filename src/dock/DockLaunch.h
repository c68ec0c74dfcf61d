#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Launching applications from the dock, and asking a running one for a new
// window: through its own "new-window" action where its desktop entry offers
// one, else through the best menu item of its menu bar.
namespace DockLaunch {

enum class Result {
    opened, // the application was asked and did not refuse
    notFound, // no such action, no usable menu item, no menu bar, or no access
    failed, // the chosen action or menu item answered with an error
};

// The launched (or activated) application, or an error text.
using Completion = std::function<void(std::optional<RunningApp> app, QString error)>;

// Launches the application at `url` or activates the running one; with
// `separate`, starts another instance of it. The completion runs on the main
// thread.
void launch(const QUrl& url, bool separate, Completion completion);
// Asks the process for a new window: its desktop entry's "new-window" action,
// else the first enabled new-window menu item of at most 7 menus of 50 entries
// each (2 s at most), else a new-document item with the key N. Blocks; never on
// the main thread.
Result newWindow(qint32 pid);
// How well a menu title says "new window": 2 for a new window, 1 for a new
// document, 0 for anything else. Blanks around the title and letter case do not count.
int priority(const QString& title);
// The Apple events script that opens a new window of the application with this
// bundle identifier; none for every other identifier.
std::optional<QString> script(const std::optional<QString>& identifier);
// Whether a second instance of the application may be started: never for the
// Finder or this program, else unless the application says it supports none.
bool canDuplicate(const QUrl& url, const std::optional<QString>& identifier);

} // namespace DockLaunch
