/*
 * Supplies an empty application catalogue: roots, entries and matches come back as empty lists,
 * and no path counts as a bundle.
 */
#include "shell/AppCatalog.h"

AppEntry::AppEntry(const QString& path) { entry.path = path; }
bool isAppBundle(const QString&) { return false; }
QStringList applicationRoots() { return {}; }
QList<AppEntry> applicationCatalog() { return {}; }
QList<AppEntry> applicationCatalog(const QStringList&) { return {}; }
QList<Entry> matches(const QList<AppEntry>&, const QString&) { return {}; }
