#pragma once

#include <QString>

// A native package's place in the command resolution, as the tool groups check it.
namespace selfcheck {

struct Run;

// Installs the package of `id` alone into the global registry: its first command,
// which resolves to it and leads its command rows; empty when the catalogue has
// no such package.
QString installAlone(Run& run, const QString& id);

// The page of `command` lists something; then the registry is emptied again and
// no longer knows the command.
void removeAlone(Run& run, const QString& command);

} // namespace selfcheck
