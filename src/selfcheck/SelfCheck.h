#pragma once

#include <QStringList>

// The built-in checks of "--unit-test": runs them and answers the exit status
// (0 when every check holds; otherwise it has printed "Test fehlgeschlagen" and
// the error, and answers 1).
int runSelfChecks(const QStringList& arguments);

class App;

// The scripted check of "--preview", started 0.55 s after launch with whether the
// panel shortcut could be registered. It ends the process itself.
void runPreviewCheck(App& app, bool shortcutRegistered);
