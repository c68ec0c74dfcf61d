/*
 * Derives a representative instance and a sorted process list from `instances` on each call, so
 * neither result can lag behind a changed list.
 */
#include "dock/ShelfItem.h"

#include <algorithm>

std::optional<RunningApp> ShelfItem::running() const
{
    for (const RunningApp& app : instances)
        if (app.active)
            return app;
    if (instances.isEmpty())
        return std::nullopt;
    return instances.first();
}

QList<qint32> ShelfItem::pids() const
{
    QList<qint32> ids;
    ids.reserve(instances.size());
    for (const RunningApp& app : instances)
        ids.append(app.pid);
    std::sort(ids.begin(), ids.end());
    return ids;
}
