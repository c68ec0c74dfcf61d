#include "support/PrivateTmpfs.h"

#include "base/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const QString fillerName = QStringLiteral(".filler");

QString systemProblem(const char* what)
{
    return QStringLiteral("%1: %2 (a private tmpfs needs root or a user namespace)")
        .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Once per thread: a mount namespace of its own, whose mounts stay in it.
bool ownNamespace(QString& problem)
{
    thread_local bool done = false;
    if (done)
        return true;
    if (::unshare(CLONE_NEWNS) != 0) {
        problem = systemProblem("unshare");
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem = systemProblem("mount --make-rprivate /");
        return false;
    }
    done = true;
    return true;
}
} // namespace

PrivateTmpfs::~PrivateTmpfs()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool PrivateTmpfs::mount(const QString& folder, qint64 bytes)
{
    folder_ = folder;
    if (!ownNamespace(problem_))
        return false;
    if (!QDir().mkpath(folder)) {
        problem_ = QStringLiteral("cannot make ") + folder;
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        problem_ = systemProblem("mount -t tmpfs");
        return false;
    }
    mounted_ = true;
    return true;
}

bool PrivateTmpfs::fill(qint64 leave)
{
    if (!mounted_)
        return false;
    release();
    const QByteArray path = QFile::encodeName(folder_ + QLatin1Char('/') + fillerName);
    UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    static const QByteArray page(4096, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd.get(), page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        size += n;
    }
    if (errno != ENOSPC)
        return false;
    // Freed in whole pages; what is left over stays taken.
    const off_t freed = off_t(leave / 4096 * 4096);
    return ::ftruncate(fd.get(), std::max<off_t>(0, size - freed)) == 0 && available() <= leave + 4096;
}

void PrivateTmpfs::release()
{
    if (!mounted_)
        return;
    QFile::remove(folder_ + QLatin1Char('/') + fillerName);
}

qint64 PrivateTmpfs::available() const
{
    struct statvfs info { };
    if (::statvfs(QFile::encodeName(folder_).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
