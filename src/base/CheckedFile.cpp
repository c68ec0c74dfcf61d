#include "base/CheckedFile.h"

#include "base/UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString marker = QStringLiteral(".delvane-");
const QString spareMark = QStringLiteral("spare");
constexpr int suffixLength = 8;
// One write call at most; Linux moves no more than about 2 GiB at once anyway.
constexpr qint64 chunk = qint64(1) << 30;

struct Place {
    QString folder;
    QString name;
};

Place placeOf(const QString& path)
{
    const QFileInfo info(path);
    return { info.absolutePath(), info.fileName() };
}

QByteArray encoded(const QString& folder, const QString& name)
{
    return QFile::encodeName(folder + QLatin1Char('/') + name);
}

QString temporaryName(const QString& name)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    suffix.reserve(suffixLength);
    for (int i = 0; i < suffixLength; ++i)
        suffix.append(QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]));
    return QLatin1Char('.') + name + marker + suffix;
}

QString spareName(const QString& name)
{
    return QLatin1Char('.') + name + marker + spareMark;
}

qint64 paddedSize(qint64 size, qint64 reserve)
{
    if (reserve <= 0)
        return size;
    return std::max(reserve, (size + reserve - 1) / reserve * reserve);
}

// Writes `size` bytes at `offset`, every one of them: a short write is followed by
// the rest, and what stops the rest is the answer.
int writeAt(int fd, const char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(std::min(size - done, chunk)), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

// The contents, then blanks up to `total` bytes.
int fill(int fd, QByteArrayView bytes, qint64 total)
{
    if (const int error = writeAt(fd, bytes.data(), bytes.size(), 0))
        return error;
    static const QByteArray blanks(4096, ' ');
    for (qint64 at = bytes.size(); at < total; at += blanks.size())
        if (const int error = writeAt(fd, blanks.constData(), std::min<qint64>(blanks.size(), total - at), at))
            return error;
    return 0;
}

// Syncs and closes: a write-back that fails shows up in one of the two.
int finish(UniqueFd& fd)
{
    if (::fsync(fd.get()) != 0) {
        const int error = errno;
        fd.reset();
        return error;
    }
    if (::close(fd.release()) != 0 && errno != EINTR)
        return errno;
    return 0;
}

// A new file of ours under a fresh temporary name beside the file.
UniqueFd createTemporary(const Place& place, mode_t mode, QByteArray& path, int& error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = encoded(place.folder, temporaryName(place.name));
        UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd) {
            // The mode asked for at creation is narrowed by the umask.
            if (::fchmod(fd.get(), mode) != 0) {
                error = errno;
                ::unlink(path.constData());
                return {};
            }
            return fd;
        }
        error = errno;
        if (error != EEXIST)
            return {};
    }
    return {};
}

// The rename is on the disk only once the folder's entry is.
void syncFolder(const QString& folder)
{
    const UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

bool isOwnRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::getuid() && info.st_nlink == 1;
}

// Sees to it that a spare of at least `size` bytes lies beside the file, its
// space taken from the device now. Where the device has no room, there is none.
void keepSpare(const Place& place, qint64 size, mode_t mode)
{
    const QByteArray spare = encoded(place.folder, spareName(place.name));
    struct stat info { };
    if (::lstat(spare.constData(), &info) == 0 && isOwnRegularFile(info) && info.st_size >= size)
        return;
    QByteArray temporary;
    int error = 0;
    UniqueFd fd = createTemporary(place, mode, temporary, error);
    if (!fd)
        return;
    if (::posix_fallocate(fd.get(), 0, off_t(size)) != 0 || finish(fd) != 0
        || ::rename(temporary.constData(), spare.constData()) != 0)
        ::unlink(temporary.constData());
}

// The spare, open for writing, when it can take `size` bytes; `capacity` is its size.
UniqueFd openSpare(const Place& place, qint64 size, qint64& capacity)
{
    const QByteArray spare = encoded(place.folder, spareName(place.name));
    UniqueFd fd(::open(spare.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (!fd || ::fstat(fd.get(), &info) != 0 || !isOwnRegularFile(info) || info.st_size < size)
        return {};
    capacity = info.st_size;
    return fd;
}

// Writes into the spare and puts it in the file's place. 0 when the file is replaced.
int replaceBySpare(const Place& place, const QByteArray& target, QByteArrayView bytes, qint64 size, mode_t mode)
{
    qint64 capacity = 0;
    UniqueFd fd = openSpare(place, size, capacity);
    if (!fd)
        return ENOENT;
    if (::fchmod(fd.get(), mode) != 0)
        return errno;
    if (const int error = fill(fd.get(), bytes, capacity))
        return error;
    if (const int error = finish(fd))
        return error;
    const QByteArray spare = encoded(place.folder, spareName(place.name));
    // The two names trade places: the old file is the next spare, and its room is
    // never given back to the device (where a reader still holds it open, it would
    // not come back before the next write).
    if (::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT)
        return errno;
    return ::rename(spare.constData(), target.constData()) == 0 ? 0 : errno;
}
} // namespace

namespace CheckedFile {

int replace(const QString& path, QByteArrayView bytes, const Options& options)
{
    const Place place = placeOf(path);
    const QByteArray target = QFile::encodeName(path);
    const qint64 size = paddedSize(bytes.size(), options.reserve);
    if (options.reserve > 0 && replaceBySpare(place, target, bytes, size, options.mode) == 0) {
        syncFolder(place.folder);
        keepSpare(place, size, options.mode);
        return 0;
    }

    QByteArray temporary;
    int error = 0;
    UniqueFd fd = createTemporary(place, options.mode, temporary, error);
    if (!fd)
        return error;
    error = fill(fd.get(), bytes, size);
    if (error == 0)
        error = finish(fd);
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        fd.reset();
        ::unlink(temporary.constData());
        return error;
    }
    syncFolder(place.folder);
    if (options.reserve > 0)
        keepSpare(place, size, options.mode);
    return 0;
}

int remove(const QString& path)
{
    const Place place = placeOf(path);
    int error = 0;
    for (const QByteArray& name : { QFile::encodeName(path), encoded(place.folder, spareName(place.name)) })
        if (::unlink(name.constData()) != 0 && errno != ENOENT && error == 0)
            error = errno;
    return error;
}

int renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

Aside moveAside(const QString& path, const QString& infix)
{
    const QString stamped = path + infix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stamped;
    int error = EEXIST;
    for (int attempt = 2; error == EEXIST && attempt < 100; ++attempt) {
        error = renameWithoutReplacing(path, target);
        if (error == EEXIST)
            target = stamped + QLatin1Char('-') + QString::number(attempt);
    }
    if (error != 0)
        return { {}, error };
    syncFolder(placeOf(path).folder);
    return { target, 0 };
}

bool isTemporary(const QString& fileName, QStringView name)
{
    const QString prefix = QLatin1Char('.') + fileName + marker;
    if (!name.startsWith(prefix) || name.size() != prefix.size() + suffixLength)
        return false;
    return std::all_of(
        name.begin() + prefix.size(), name.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

void removeLeftovers(const QString& path, qint64 seconds)
{
    const Place place = placeOf(path);
    // Listed whole: the file's name may hold characters a name filter reads as wildcards.
    const QStringList names
        = QDir(place.folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : names) {
        if (!isTemporary(place.name, name))
            continue;
        const QByteArray file = encoded(place.folder, name);
        struct stat info { };
        if (::lstat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (now - qint64(info.st_mtime) >= seconds)
            ::unlink(file.constData());
    }
}

} // namespace CheckedFile
