#pragma once

#include <QStringList>

// Asks the desktop's file manager, through its standard D-Bus interface
// (org.freedesktop.FileManager1), to show these files selected in a window. True
// when a file manager took the request. Blocking (at most a few seconds); any
// thread.
bool showInFileManager(const QStringList& paths);
