#include "panel/SearchIndex.h"

void FileIndex::add(const QString& path)
{
    const QString name = path.section('/', -1);
    entries.append({name, path, name.toLower()});
}

QList<Entry> FileIndex::search(const QString& query, const std::function<bool()>& cancelled) const
{
    QList<Entry> found;
    const QString q = query.toLower().trimmed();
    for (qsizetype i = 0; i < entries.size() && found.size() < 80; ++i) {
        if (i % 512 == 0 && cancelled())
            return {};
        if (entries[i].lower.contains(q))
            found.append(entries[i]);
    }
    if (cancelled())
        return {};
    return found;
}

QList<Entry> matches(const QList<AppEntry>& apps, const QString& query)
{
    QList<Entry> found;
    const QString q = query.toLower().trimmed();
    for (const auto& app : apps) {
        if (found.size() == 80)
            break;
        if (app.entry.lower.contains(q))
            found.append(app.entry);
    }
    return found;
}

QList<Entry> matches(const QList<Entry>& entries, const QString& query, const std::function<bool()>&)
{
    QList<Entry> found;
    const QString q = query.toLower();
    for (const auto& entry : entries) {
        if (found.size() == 80)
            break;
        if (entry.lower.contains(q))
            found.append(entry);
    }
    return found;
}

std::tuple<FileIndex, QList<AppEntry>, QList<Entry>>
catalog(const std::function<void(const QList<AppEntry>&, const QList<Entry>&)>& progress)
{
    if (progress)
        progress({}, {});
    return {};
}
