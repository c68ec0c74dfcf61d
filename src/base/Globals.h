#pragma once

#include <QString>

class Defaults;

// The user's home folder. Read once from $HOME (else the account's home); tests and
// the self-check point it elsewhere with setHome.
QString home();
void setHome(const QString& path);

// The standard settings store.
Defaults& pref();

// Where the program keeps its data: ~/.local/share/Delvane ("Application Support").
QString supportFolder();
// Where generated pictures go: ~/Pictures/Delvane.
QString picturesFolder();
// The per-user runtime folder ($XDG_RUNTIME_DIR, else /tmp).
QString runtimeFolder();

// The folder of the running executable, and the resource folder beside it.
QString executableFolder();
QString resourceFolder();
QString resourcePath(const QString& name);

// Creates a folder (and its parents) readable only by the user.
bool makePrivateFolder(const QString& path);
