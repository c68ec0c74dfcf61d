#pragma once

#include <QString>

#include <functional>

class AppShell;
class Model;
class QWidget;
struct LaunchOptions;

// The scripted check of "--preview": started on the main queue 0.55 s after
// launch, with whether the panel shortcut could be registered. It draws the
// panel's content into the PNG file the options name (the last argument),
// prints "hotkey <status> focus <true|false>", drives the "/ask" chat selection
// and a toast through the real panel model and, 0.55 s later, prints
// "Chat selection and notification OK" (exit status 0) or "Chat test failed"
// (exit status 1). With a page named before the file ("--preview Chat <file>") it
// instead shows that page with sample content, draws it into the file and prints
// "Page <page> OK". It always ends the process.
void runPreviewCheck(AppShell& shell, Model& m, const LaunchOptions& options, bool shortcutRegistered);

// The sample content of "--preview <page> <file>", from the folder that owns the
// page: fills the model and opens the page; false when it cannot. A page that
// shows in a window of its own names that window's view in `view`; without one
// the panel's content is drawn.
void providePagePreview(
    const QString& page, std::function<bool(Model&)> show, std::function<QWidget*(Model&)> view = {});
