#include "base/Globals.h"

#include "base/Defaults.h"
#include "base/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <pwd.h>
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

QString runtimeFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(runtimeFolderIn(QFile::encodeName(home()).toStdString())));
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
