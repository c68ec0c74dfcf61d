#pragma once

#include <QString>

// The path as the user reads it: a leading home folder becomes "~". Only a whole
// leading folder is replaced: with home "/home/al", "/home/al/x" becomes "~/x" and
// "/home/al" becomes "~", while "/home/alice/x" stays as it is.
QString tildePath(const QString& path);
QString tildePath(const QString& path, const QString& home);
