#pragma once

// Stand-in for the search index until the real one lands in the shell.
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <tuple>

struct Entry {
    QString name;
    QString path;
    QString lower;
    bool operator==(const Entry&) const = default;
};

struct AppEntry {
    Entry entry;
    QSet<QString> keys;
};

class FileIndex {
public:
    QList<Entry> entries;
    void add(const QString& path);
    qsizetype count() const { return entries.size(); }
    QList<Entry> search(const QString& query, const std::function<bool()>& cancelled = [] { return false; }) const;
};

QList<Entry> matches(const QList<AppEntry>& apps, const QString& query);
QList<Entry> matches(const QList<Entry>& entries, const QString& query,
                     const std::function<bool()>& cancelled = [] { return false; });
std::tuple<FileIndex, QList<AppEntry>, QList<Entry>>
catalog(const std::function<void(const QList<AppEntry>&, const QList<Entry>&)>& progress = {});
