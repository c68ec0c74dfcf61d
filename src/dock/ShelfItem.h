#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One application slot of the own dock: an application that runs as a regular
// application or that the user keeps in the dock. Its slot key is the path of
// its bundle (an ".app" folder, a desktop entry, or the program file of a
// running program no desktop entry describes).
struct ShelfItem {
    QUrl url; // file URL of the application
    // The running instances of the application, in the workspace's order; empty
    // for a kept application that does not run.
    QList<RunningApp> instances;
    bool pinned = false; // kept in the dock ("shelfPins")
    int count = 0; // its windows on screen, over all instances

    // The slot key: the path of `url`.
    QString path() const { return url.toLocalFile(); }
    // The first active instance, else the first one; none without instances.
    std::optional<RunningApp> running() const;
    // The instances' process ids, ascending.
    QList<qint32> pids() const;

    bool operator==(const ShelfItem&) const = default;
};
