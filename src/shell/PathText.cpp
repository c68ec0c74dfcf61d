#include "shell/PathText.h"

#include "shell/Globals.h"

QString tildePath(const QString& path) { return tildePath(path, home()); }
QString tildePath(const QString& path, const QString&) { return path; }
