#pragma once

#include <QString>

class Defaults;

// The user's home folder. Read once from $HOME (else the account's home); tests and
// the self-check point it elsewhere with setHome.
QString home();
void setHome(const QString& path);
// Empty while the home folder is there; else the German sentence that says what
// is wrong with it. Work that needs the folder stops with this text.
QString homeProblem();

// The standard settings store.
Defaults& pref();

// Where the program keeps its data: ~/.local/share/Delvane ("Application Support").
QString supportFolder();
// Where generated pictures go: ~/Pictures/Delvane.
QString picturesFolder();
// The per-user runtime folder: $XDG_RUNTIME_DIR when it is ours; else a folder
// of our own in the temporary folder (0700, owner checked), or in the home folder
// when someone else took that name first.
QString runtimeFolder();

// The folder of the running executable, and the resource folder beside it.
QString executableFolder();
QString resourceFolder();
QString resourcePath(const QString& name);

// Creates a folder (and its parents) readable only by the user. Inside a home
// folder that is missing nothing is created.
bool makePrivateFolder(const QString& path);
