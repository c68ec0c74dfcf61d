#include "base/XdgFolders.h"

#include "base/Globals.h"

#include <QDir>
#include <QFile>

namespace {
// The absolute entries of a colon-separated list, cleaned; none for a relative one.
QStringList absoluteEntries(const QString& list)
{
    QStringList folders;
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            folders.append(QDir::cleanPath(entry));
    return folders;
}

QString homeFolder(const char* variable, const char* below)
{
    const QString set = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return home() + QLatin1Char('/') + QLatin1String(below);
}

QStringList folderList(const char* variable, const QStringList& fallback)
{
    const QString set = qEnvironmentVariable(variable);
    return set.isEmpty() ? fallback : absoluteEntries(set);
}

QStringList once(QStringList folders)
{
    folders.removeDuplicates();
    return folders;
}
} // namespace

namespace Xdg {

QString dataHome()
{
    return homeFolder("XDG_DATA_HOME", ".local/share");
}

QStringList dataDirs()
{
    return once(folderList("XDG_DATA_DIRS", { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") }));
}

QStringList dataFolders(const QString& sub)
{
    QStringList folders = once(QStringList { dataHome() } + dataDirs());
    if (!sub.isEmpty())
        for (QString& folder : folders)
            folder += QLatin1Char('/') + sub;
    return folders;
}

QString configHome()
{
    return homeFolder("XDG_CONFIG_HOME", ".config");
}

QStringList configDirs()
{
    return once(folderList("XDG_CONFIG_DIRS", { QStringLiteral("/etc/xdg") }));
}

namespace {

// The folder of a key of configHome() + "/user-dirs.dirs" ("$HOME/…" or an
// absolute path), else home + "/" + fallback.
QString userFolder(const QString& key, const QString& fallback)
{
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.startsWith(key) || line.mid(key.size(), 1) != QLatin1String("="))
                continue;
            QString value = line.mid(key.size() + 1);
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            if (value.startsWith(QLatin1String("$HOME")))
                value = home() + value.mid(5);
            // The file's rules: "$HOME/…" or absolute; "$HOME" alone means no folder of its own.
            if (QDir::isAbsolutePath(value) && QDir::cleanPath(value) != QDir::cleanPath(home()))
                return QDir::cleanPath(value);
        }
    }
    return home() + QStringLiteral("/") + fallback;
}

} // namespace

QString documentsFolder()
{
    return userFolder(QStringLiteral("XDG_DOCUMENTS_DIR"), QStringLiteral("Documents"));
}

QString downloadsFolder()
{
    return userFolder(QStringLiteral("XDG_DOWNLOAD_DIR"), QStringLiteral("Downloads"));
}

QStringList configFolders()
{
    return once(QStringList { configHome() } + configDirs());
}

} // namespace Xdg
