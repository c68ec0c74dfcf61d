/*
 * Sorts the dock's key strings into kinds and builds the prefixed ones. Fixed names and prefixes
 * are tested before paths, so the folder lookup on disk happens only for a key that starts with a
 * slash.
 */
#include "dock/SlotKey.h"

#include "panel/AppCatalog.h"

#include <QFileInfo>

namespace SlotKey {

bool isApplication(const QString& key)
{
    return key.startsWith(QLatin1Char('/')) && isAppBundle(key);
}

Kind kind(const QString& key)
{
    if (key == chat)
        return Kind::chat;
    if (key == downloads)
        return Kind::downloads;
    if (key == trash)
        return Kind::trash;
    if (key.startsWith(toolPrefix))
        return Kind::tool;
    if (key.startsWith(commandPrefix))
        return Kind::command;
    // Comes before the folder test, because an existing ".app" directory is a folder on disk too.
    if (isApplication(key))
        return Kind::application;
    if (key.startsWith(QLatin1Char('/')) && QFileInfo(key).isDir())
        return Kind::folder;
    return Kind::other;
}

QString tool(const QString& id)
{
    return toolPrefix + id;
}

QString command(const QString& route)
{
    return commandPrefix + route;
}

QString dropSegment(const QUuid& id)
{
    return dropPrefix + id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace SlotKey
