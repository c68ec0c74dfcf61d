#include "dock/DockPaths.h"

#include <QSet>

#include <algorithm>

namespace DockPaths {

QStringList sequence(const QStringList& order, const QStringList& tools, const QStringList& apps)
{
    const QSet<QString> saved(order.begin(), order.end());
    QSet<QString> present(tools.begin(), tools.end());
    present.unite(QSet<QString>(apps.begin(), apps.end()));
    QStringList candidates;
    candidates.reserve(tools.size() + order.size() + apps.size());
    for (const QString& tool : tools)
        if (!saved.contains(tool))
            candidates.append(tool);
    candidates += order;
    candidates += apps;
    QStringList result;
    QSet<QString> taken;
    for (const QString& key : std::as_const(candidates))
        if (present.contains(key) && !taken.contains(key)) {
            taken.insert(key);
            result.append(key);
        }
    return result;
}

QStringList merged(const QStringList& order, const QStringList& keys, qsizetype index)
{
    const qsizetype at = std::clamp<qsizetype>(index, 0, order.size());
    const QSet<QString> inserted(keys.begin(), keys.end());
    QStringList result;
    result.reserve(order.size() + keys.size());
    for (qsizetype i = 0; i < at; ++i)
        if (!inserted.contains(order[i]))
            result.append(order[i]);
    QSet<QString> taken;
    for (const QString& key : keys)
        if (!taken.contains(key)) {
            taken.insert(key);
            result.append(key);
        }
    for (qsizetype i = at; i < order.size(); ++i)
        if (!inserted.contains(order[i]))
            result.append(order[i]);
    return result;
}

} // namespace DockPaths
