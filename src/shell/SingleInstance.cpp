#include "shell/SingleInstance.h"

#include "base/Globals.h"

#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int maxRequest = 64;

bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = path.toLocal8Bit();
    if (bytes.size() >= int(sizeof(address.sun_path)))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

bool peerIsUs(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , folder_(folder.isEmpty() ? runtimeFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    for (auto& [fd, peer] : peers_) {
        peer.notifier.reset();
        ::close(fd);
    }
    serverNotifier_.reset();
    if (serverFd_ >= 0) {
        ::close(serverFd_);
        ::unlink(socketPath().toLocal8Bit().constData());
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::socketPath() const
{
    return folder_ + "/delvane-" + QString::number(getuid()) + ".sock";
}

QString SingleInstance::lockPath() const
{
    return folder_ + "/delvane-" + QString::number(getuid()) + ".lock";
}

SingleInstance::Claim SingleInstance::claim()
{
    const QByteArray lock = lockPath().toLocal8Bit();
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Claim::Failed;
    struct stat info { };
    // In a shared folder (/tmp) the file may belong to someone else.
    if (fstat(fd, &info) != 0 || info.st_uid != getuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Claim::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (errno != EWOULDBLOCK)
            return Claim::Failed;
        // The running instance may still be coming up: give its socket a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (askToReopen(socketPath()))
                return Claim::Secondary;
            QThread::msleep(50);
        }
        return Claim::Secondary;
    }
    lockFd_ = fd;
    return listen() ? Claim::Primary : Claim::Failed;
}

bool SingleInstance::askToReopen(const QString& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && peerIsUs(fd)) {
        static const char request[] = "reopen\n";
        sent = ::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) == ssize_t(sizeof(request) - 1);
        if (sent) {
            // Wait briefly for the answer so the request is not cut off by our exit.
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll(&waiting, 1, 2000) > 0) {
                char answer[8];
                [[maybe_unused]] ssize_t n = ::recv(fd, answer, sizeof(answer), 0);
            }
        }
    }
    ::close(fd);
    return sent;
}

bool SingleInstance::listen()
{
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address {};
    if (!fillAddress(socketPath(), address))
        return false;
    // We hold the lock, so a socket left at the path is from an instance that died.
    struct stat info { };
    if (::lstat(path.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid())
            return false;
        ::unlink(path.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // The socket file is created 0600 from the start, never world-accessible in between.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0 || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    serverFd_ = fd;
    serverNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        Peer& peer = peers_[fd];
        peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
    }
}

void SingleInstance::read(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end())
        return;
    char chunk[maxRequest];
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        drop(fd);
        return;
    }
    it->second.buffer.append(chunk, int(n));
    const QByteArray& buffer = it->second.buffer;
    const int newline = buffer.indexOf('\n');
    if (newline < 0) {
        if (buffer.size() >= maxRequest)
            drop(fd);
        return;
    }
    const bool reopening = buffer.left(newline) == "reopen";
    if (reopening) {
        static const char answer[] = "ok\n";
        [[maybe_unused]] ssize_t sent = ::send(fd, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
    }
    drop(fd);
    if (reopening)
        Q_EMIT reopen();
}

void SingleInstance::drop(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end())
        return;
    it->second.notifier->setEnabled(false);
    // The notifier may be the sender of the current call: delete it later.
    it->second.notifier.release()->deleteLater();
    peers_.erase(it);
    ::close(fd);
}
