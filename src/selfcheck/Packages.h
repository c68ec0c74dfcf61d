#pragma once

#include <QString>

#include <functional>

// The native command resolution of the isolated checks: every built-in package
// of the catalogue, in the catalogue's order, installed alone into the global
// registry; its first command resolves in the registry, in the panel's command
// rows and wherever else a folder registered a resolver; the feature's own check
// of the package runs; its page lists something; then the registry is emptied
// again and no longer knows the command.
namespace selfcheck {

struct Run;

// What a feature checks of its package, with the package's first command, while
// the package is installed alone.
using PackageCheck = std::function<void(Run& run, const QString& command)>;

// Registers the check of the native package `id` at static initialisation.
struct NativePackage {
    NativePackage(const char* id, PackageCheck check);
};

// A place outside the registry where every native package's first command must
// resolve to the package (the dock's quick actions and tools).
using ResolverCheck = std::function<void(Run& run, const QString& id, const QString& command)>;

// Registers a resolver check at static initialisation.
struct CommandResolver {
    explicit CommandResolver(ResolverCheck check);
};

} // namespace selfcheck
