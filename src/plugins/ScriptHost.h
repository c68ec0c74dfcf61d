#pragma once

#include <QString>

class Defaults;
struct PluginInfo;

// Runs one command of a script plug-in in a DelvaneWorker process of its own and
// returns the plug-in's text. There is no state: every call reads "main.js" again
// and starts, feeds and reaps its own worker.
namespace ScriptHost {

// Throws Failure (the German text for the user) or LaunchError (the worker cannot
// be started). Blocks for up to about five seconds: never call it on the main thread.
QString run(const PluginInfo& plugin, const QString& command, const QString& text);
// The same with the plug-in's settings read from `store` instead of the registry's.
QString run(const PluginInfo& plugin, const QString& command, const QString& text, const Defaults& store);

// The same with the worker program given, for the benchmark and for tests of the
// host's own limits; run() uses "DelvaneWorker" beside the running executable.
QString run(const PluginInfo& plugin, const QString& command, const QString& text, const QString& worker);

} // namespace ScriptHost
