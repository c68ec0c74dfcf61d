#pragma once

#include "selfcheck/Groups.h"

#include <QByteArray>
#include <QString>

namespace selfcheck {

// A fresh name for a throw-away folder and settings suite: "local.delvane.test."
// followed by a new UUID in upper-case text form.
QString testSuiteName();
// The settings file of a throw-away suite: inside its own folder, so that a run
// that stops half-way leaves nothing in the user's settings.
QString suiteFile(const QString& folder);

// The third group function: the isolated checks on a throw-away folder and suite.
// Throws; the clean-up in force runs on every way out.
void isolatedTests(const Groups& groups, Run& run);

// Writes the plug-in fixture `name` into `target`: the folder name + ".delvane"
// (made with its parents) with a "plugin.json" declaring the one command "go" and
// a "main.js" holding `script`. Throws Failure; files already written stay.
void fixture(const QString& target, const QString& name, const QString& script);

// Replaces the file at `path` with `data`; throws Failure.
void writeFile(const QString& path, const QByteArray& data);
// Makes a folder; with `parents` also the missing folders above it. Throws Failure.
void makeFolder(const QString& path, bool parents);

} // namespace selfcheck
