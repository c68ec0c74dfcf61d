/*
 * Merges slot keys into one order, picks a folder's newest entries and copies items into a folder,
 * keeping no state between calls. The key functions work on string lists alone and never touch the
 * disk. For the downloads, newest lists the folder, drops hidden and unfinished names and leaves
 * sorting and cutting to ranked. For a copy, both paths are resolved and checked before copyItem
 * recurses; problems are thrown as Failure, so callers have to catch it.
 */
#include "dock/DockPaths.h"

#include "base/Failure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace DockPaths {

QStringList sequence(const QStringList& order, const QStringList& tools, const QStringList& apps)
{
    const QSet<QString> saved(order.begin(), order.end());
    QSet<QString> present(tools.begin(), tools.end());
    present.unite(QSet<QString>(apps.begin(), apps.end()));
    // The candidates stand in order of precedence and one pass filters them, so a key's first
    // occurrence decides its place. With order {x, b}, tools {t} and apps {a, b} they are t, x, b,
    // a, b; x is not present and the second b is taken, which leaves t, b, a.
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
    // The index counts in the list before any key is taken out: inserting {a, d, d} at 2 into {a,
    // b, c} keeps b, adds a and d once, then c.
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

namespace DockPaths {

QList<Dated> ranked(const QList<Dated>& entries, qsizetype limit)
{
    QList<Dated> kept;
    if (limit <= 0)
        return kept;
    kept.reserve(limit + 1);
    for (const Dated& entry : entries) {
        // The limit is at least 1 here, so a full list has a last entry to compare with.
        if (kept.size() >= limit && !(entry.date > kept.last().date))
            continue;
        // Only a strictly older entry gives way, which puts an equal date behind those already
        // kept.
        const auto before
            = std::find_if(kept.begin(), kept.end(), [&entry](const Dated& other) { return other.date < entry.date; });
        kept.insert(before, entry);
        if (kept.size() > limit)
            kept.removeLast();
    }
    return kept;
}

bool unfinished(const QString& name)
{
    // Only what follows the last dot counts: "x.pdf.part" is unfinished, a file named just "part"
    // is not.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("part") || suffix == QLatin1String("crdownload")
        || suffix == QLatin1String("download");
}

QStringList newest(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        throw Failure(QStringLiteral("Der Ordner „%1“ kann nicht gelesen werden.").arg(folder));
    // Listing order is the folder's own; hidden names ("." first) are left out.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QList<Dated> entries;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName().startsWith(u'.') || unfinished(info.fileName()))
            continue;
        QDateTime date = info.metadataChangeTime();
        if (!date.isValid())
            date = info.lastModified();
        if (!date.isValid())
            date = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        entries.append({ info.filePath(), date });
    }
    QStringList paths;
    for (const Dated& entry : ranked(entries))
        paths.append(entry.path);
    return paths;
}

namespace {

// The resolved, cleaned form of a path: links followed where the path exists.
QString resolved(const QString& path)
{
    // A path that does not exist has an empty canonical form; the absolute one then keeps the
    // comparisons in copy meaningful.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

void copyItem(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    // Links come first because isDir() follows them. Recreating the link instead of descending
    // keeps one that points at a parent folder from recursing without end.
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), to) && !QFile::exists(to))
            throw Failure(QStringLiteral("„%1“ konnte nicht kopiert werden.").arg(info.fileName()));
        return;
    }
    // A dangling link does not "exist" to exists(), hence the second test.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw Failure(QStringLiteral("„%1“ gibt es dort schon.").arg(info.fileName()));
    if (info.isDir()) {
        if (!QDir().mkdir(to))
            throw Failure(QStringLiteral("„%1“ konnte nicht kopiert werden.").arg(info.fileName()));
        const QStringList names
            = QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names)
            copyItem(from + u'/' + name, to + u'/' + name);
        return;
    }
    if (!QFile::copy(from, to))
        throw Failure(QStringLiteral("„%1“ konnte nicht kopiert werden.").arg(info.fileName()));
}

} // namespace

void copy(const QString& source, const QString& folder)
{
    const QString from = resolved(source);
    const QString into = resolved(folder);
    // The added slash keeps siblings apart: from /t/Ordner, /t/Ordner/Innen is refused but
    // /t/Ordner2 is not. Without this check a folder's listing would include its own new copy.
    if (into == from || into.startsWith(from == QLatin1String("/") ? from : from + u'/'))
        throw Failure(QStringLiteral("Ordner kann nicht in sich selbst kopiert werden."));
    if (QFileInfo(from).absolutePath() == into)
        return;
    // The name comes from the path as given, so a link keeps its own name; cleanPath drops a
    // trailing slash, which would leave fileName() empty.
    const QString name = QFileInfo(QDir::cleanPath(source)).fileName();
    copyItem(source, into + u'/' + name);
}

} // namespace DockPaths
