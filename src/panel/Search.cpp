#include "panel/Model.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr double debounceSeconds = 0.085;
}

void Model::search()
{
    // Every call replaces the search before it, also when no file search follows.
    searchID = QUuid::createUuid();
    fileSearch->cancelAll();

    const QString& text = query();
    const bool startPage = route().isEmpty() && !text.isEmpty() && !text.startsWith('/') && !text.startsWith('@')
        && !text.startsWith('?') && filter() != QStringLiteral("Apps");
    if (!startPage && route() != QStringLiteral("files"))
        return;

    results = {};
    const QUuid id = searchID;
    const QString captured = text;
    const FileIndex index = files;
    QPointer<Model> self(this);
    appClock().after(debounceSeconds, this, [self, id, captured, index] {
        // Of several calls within the debounce only the last one goes on.
        if (!self || self->searchID != id)
            return;
        self->fileSearch->add([self, id, captured, index](const OperationQueue::Cancelled& cancelled) {
            QList<Entry> found = index.search(captured, cancelled);
            onMain([self, id, found = std::move(found)] {
                if (self && self->searchID == id)
                    self->results = found;
            });
        });
    });
}

void Model::reload()
{
    if (scanning())
        return; // a running rebuild is neither repeated nor queued
    scanning = true;
    QPointer<Model> self(this);
    background([self] {
        CatalogResult built = catalog([self](const QList<AppEntry>& apps, const QList<Entry>& skills) {
            // The typing that follows matches applications through their index; it
            // is made here, off the main thread.
            prepareMatches(apps);
            onMain([self, apps, skills] {
                if (!self)
                    return;
                self->apps = apps;
                self->skills = skills;
                self->announce();
            });
        });
        onMain([self, built = std::move(built)] {
            if (!self)
                return;
            self->files = built.files;
            self->apps = built.apps;
            self->skills = built.skills;
            self->fileCount = int(built.files.count());
            self->scanning = false;
            self->search();
#if defined(__GLIBC__)
            // The build's temporaries (listings, parsed files, the index's sorting
            // room) are freed by now: the pages they held go back to the system.
            malloc_trim(0);
#endif
        });
    });
}
