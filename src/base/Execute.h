#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs a program to its end with the home folder as working directory and the fixed
// search path, feeding `input` (if any) on standard input. Returns standard output.
// Throws LaunchError when the program cannot be started and Failure (with the
// program's trimmed error text, or "Aufruf fehlgeschlagen: " + path) when it exits
// with another status than 0; Failure with homeProblem() when the home folder is
// missing. Blocks: call it from background work only.
QByteArray execute(
    const QString& path, const QStringList& arguments, const std::optional<QByteArray>& input = std::nullopt);

// The environment children of execute() see: ours, with PATH replaced by the fixed
// search path that starts with the user's own ~/.local/bin.
QStringList childEnvironment();
QString childSearchPath();
