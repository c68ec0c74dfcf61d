#pragma once

#include "panel/Entry.h"

#include <QList>
#include <QString>
#include <QStringList>

// One application of the catalogue: the entry the panel shows and the folded keys
// (display name, bundle name, shown file name, file name) under which it is found.
struct AppEntry {
    AppEntry() = default;
    // Builds the entry of one application: an ".app" bundle folder or a ".desktop" file.
    explicit AppEntry(const QString& path);

    Entry entry;
    QStringList keys; // distinct, each folded with foldText; empty only without a usable name

    bool operator==(const AppEntry&) const = default;
};

// True for an application: a folder or file whose extension is "app" in any letter
// case, or a ".desktop" file.
bool isAppBundle(const QString& path);

// The folders searched for applications, in order: "/Applications",
// "/System/Applications", home + "/Applications", then the XDG "applications"
// folders ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS).
QStringList applicationRoots();

// Every application below the roots (levels 1 to 3, hidden entries and bundle
// contents skipped), sorted by name the way a file manager sorts (case-insensitive,
// digits by value), stable. Unreadable folders contribute nothing.
QList<AppEntry> applicationCatalog();
QList<AppEntry> applicationCatalog(const QStringList& roots);

// The applications matching a typed query (folded, all terms in one key): exact
// key first, then keys beginning with the first term, then the others; at most 80.
// Any thread. The keys of a catalogue are indexed the first time it is matched
// (and kept for the last catalogue), so a query reads only the keys it finds.
QList<Entry> matches(const QList<AppEntry>& apps, const QString& query);
// Indexes the catalogue for matches() now, on the calling thread: the catalogue
// build does it in the background, so the first keystroke does not.
void prepareMatches(const QList<AppEntry>& apps);
