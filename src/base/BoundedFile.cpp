#include "base/BoundedFile.h"

#include "base/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::generic_category().message(code).c_str());
}

BoundedFile BoundedFile::read(const QString& path, qint64 limit)
{
    const auto failed = [](Problem problem, int error = 0) {
        BoundedFile file;
        file.problem = problem;
        file.error = error;
        return file;
    };
    const QByteArray name = QFile::encodeName(path);
    UniqueFd fd;
    do {
        fd.reset(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    } while (!fd && errno == EINTR);
    if (!fd) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return failed(Problem::Missing, code);
        return failed(code == ELOOP ? Problem::Link : Problem::System, code);
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return failed(Problem::System, errno);
    if (!S_ISREG(info.st_mode))
        return failed(Problem::NotRegular);
    if (info.st_size < 0 || info.st_size > limit)
        return failed(Problem::TooLarge);

    const qint64 wanted = limit + 1;
    BoundedFile file;
    file.bytes.resize(std::min<qint64>(wanted, qint64(info.st_size) + 1));
    qint64 total = 0;
    while (total < wanted) {
        if (total == file.bytes.size())
            file.bytes.resize(std::min<qint64>(wanted, std::max<qint64>(file.bytes.size() * 2, 4096)));
        const ssize_t got = ::read(fd.get(), file.bytes.data() + total, size_t(file.bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(Problem::System, errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        return failed(Problem::Grew);
    file.bytes.truncate(total);
    return file;
}
