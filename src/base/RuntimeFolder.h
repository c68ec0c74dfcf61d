#pragma once

// Where the per-user runtime folder is, in the standard library and POSIX alone:
// the launcher finds the tiling port with it before any of Qt is loaded, and
// runtimeFolder() (base/Globals.h) is this with the application's home folder, so
// that both ends always name the same folder. Paths are bytes as the file system
// takes them.

#include <string>

// The account's home folder as home() reads it: $HOME, else the account's entry,
// else "/"; cleaned like a path (cleanPathText).
std::string accountHomeFolder();
// The path with doubled slashes, "." and resolvable ".." taken out and without a
// trailing slash, as QDir::cleanPath gives it.
std::string cleanPathText(const std::string& path);
// The temporary folder as QDir::tempPath() gives it: $TMPDIR (else /tmp) with its
// links resolved; empty when that folder does not exist.
std::string temporaryFolder();
// $XDG_RUNTIME_DIR when it is a real folder of ours; else a folder of our own in the
// temporary folder (0700, owner checked, made when missing), or `home`/.cache/Delvane
// when someone else took that name first (made private unless the home folder is
// missing).
std::string runtimeFolderIn(const std::string& home);
