#pragma once

#include <QList>
#include <QString>

// One searchable file, application or skill.
struct Entry {
    QString name; // what the panel shows
    QString path; // absolute path in the file system
    QString lower; // `name` lower-cased (Unicode lower-casing, nothing else folded)

    bool operator==(const Entry&) const = default;
};

// An entry whose `lower` is derived from its name.
Entry makeEntry(const QString& name, const QString& path);
