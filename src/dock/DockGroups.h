#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Defaults;

// The dock's tools in display order, grouped: a group of one id is a single tool
// (or, for an application, an ordinary application tile), a group of two or more
// is a tool folder named after its first id. No id is empty or stands in two
// places, and no group is empty.
struct DockGroups {
    QList<QStringList> groups;

    DockGroups() = default;
    // Keeps each non-empty id at its first place and drops the groups left empty.
    explicit DockGroups(const QList<QStringList>& groups);

    // The model stored in "dockTools" and "dockGroups" (the standard store when
    // none is given): the stored groups with the ids that "dockTools" lists or that
    // are applications, then every listed id not placed yet as a group of its own.
    static DockGroups load(const Defaults& store);
    static DockGroups load();
    // Writes both keys, also when nothing changed: the groups that are not a single
    // application, and every id that is no application.
    void save(Defaults& store) const;
    void save() const;

    // Every id, group after group.
    QStringList ids() const;
    // Moves `ids` to the end of the group that holds `key`; nothing when `ids`
    // holds `key` or no group does.
    void group(const QStringList& ids, const QString& key);
    // Takes `ids` out of their groups and appends each as a group of its own.
    void split(const QStringList& ids);
    // Takes `ids` out; groups left empty go.
    void remove(const QStringList& ids);

    // The slot key a group stands under: a single application keeps its path,
    // everything else is "tool:" and its first id.
    static QString slot(const QStringList& group);

    bool operator==(const DockGroups&) const = default;
};
