#include "base/Globals.h"

#include "base/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex homeLock;
QString& homeStorage()
{
    static QString value;
    return value;
}

QString accountHome()
{
    QByteArray env = qgetenv("HOME");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::rootPath();
}
} // namespace

QString home()
{
    QMutexLocker lock(&homeLock);
    QString& value = homeStorage();
    if (value.isEmpty())
        value = QDir::cleanPath(accountHome());
    return value;
}

void setHome(const QString& path)
{
    QMutexLocker lock(&homeLock);
    homeStorage() = QDir::cleanPath(path);
}

Defaults& pref()
{
    return Defaults::standard();
}

QString supportFolder()
{
    return home() + "/.local/share/Delvane";
}
QString picturesFolder()
{
    return home() + "/Pictures/Delvane";
}

namespace {
// A real directory (no link) of ours. With `closed`, also shut to everyone else
// (tightened when it is ours but open).
bool isOwnFolder(const QString& path, bool closed)
{
    struct stat info { };
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if (closed && (info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return true;
}

bool makeOrCheckPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnFolder(path, true);
}
} // namespace

QString runtimeFolder()
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && isOwnFolder(given, false))
        return given;
    // In the shared temporary folder anyone may have made the name first; such a
    // folder is not ours to trust, and the one in the home folder takes its place.
    const QString shared = QDir::tempPath() + QStringLiteral("/delvane-") + QString::number(::getuid());
    if (makeOrCheckPrivateFolder(shared))
        return shared;
    const QString own = home() + QStringLiteral("/.cache/Delvane");
    makePrivateFolder(own);
    return own;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

QString resourceFolder()
{
    QByteArray overridden = qgetenv("DELVANE_RESOURCES");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return executableFolder() + "/share/delvane";
}

QString resourcePath(const QString& name)
{
    return resourceFolder() + "/" + name;
}

QString homeProblem()
{
    const QString folder = home();
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("Der persönliche Ordner %1 fehlt.").arg(folder);
    if (!info.isDir())
        return QStringLiteral("Der persönliche Ordner %1 ist kein Ordner.").arg(folder);
    return {};
}

bool makePrivateFolder(const QString& path)
{
    // Never a stand-in for a home folder that is gone (as root mkpath would make one).
    const QString folder = home();
    if ((path == folder || path.startsWith(folder + QLatin1Char('/'))) && !homeProblem().isEmpty())
        return false;
    QDir dir;
    if (!dir.mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
