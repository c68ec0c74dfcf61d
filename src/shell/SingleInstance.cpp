#include "shell/SingleInstance.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/LocalSocket.h"

#include <QFile>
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
// Connections taken per wake-up: a stream of them cannot hold the event loop.
constexpr int acceptsPerWakeUp = 4 * SingleInstance::maxPeers;
// Out of descriptors: how long to leave the waiting connections be before trying again.
constexpr int acceptPauseMilliseconds = 200;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , folder_(folder.isEmpty() ? runtimeFolder() : std::move(folder))
{
    idleSweep_.setInterval(idleMilliseconds / 4);
    connect(&idleSweep_, &QTimer::timeout, this, [this] { dropIdle(); });
}

SingleInstance::~SingleInstance()
{
    peers_.clear();
    serverNotifier_.reset();
    if (serverFd_) {
        serverFd_.reset();
        ::unlink(socketPath().toLocal8Bit().constData());
    }
}

QString SingleInstance::socketPath() const
{
    return folder_ + "/delvane-" + QString::number(getuid()) + ".sock";
}

QString SingleInstance::lockPath() const
{
    return folder_ + "/delvane-" + QString::number(getuid()) + ".lock";
}

QString SingleInstance::homeLockPath() const
{
    return Defaults::settingsFolder() + QStringLiteral("/.instance.lock");
}

namespace {
enum class Lock { Held, Taken, Failed };

// Opens the lock file and takes its lock without waiting.
Lock takeLock(const QString& path, UniqueFd& fd)
{
    fd.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Lock::Failed;
    struct stat info { };
    // The folder is ours alone, but a folder given by the caller may not be.
    if (fstat(fd.get(), &info) != 0 || info.st_uid != getuid() || !S_ISREG(info.st_mode))
        return Lock::Failed;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        return Lock::Held;
    return errno == EWOULDBLOCK ? Lock::Taken : Lock::Failed;
}

// The socket the instance that holds the home folder's lock listens on.
QString recordedSocket(int fd)
{
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return {};
    const QByteArray text(buffer, int(n));
    const qsizetype end = text.indexOf('\n');
    return end > 0 ? QFile::decodeName(text.left(end)) : QString();
}
} // namespace

SingleInstance::Claim SingleInstance::claim()
{
    // One Delvane per home folder as well: two sessions with runtime folders of
    // their own would otherwise both write the one settings file. The instance
    // that holds it notes where it listens.
    UniqueFd home;
    Lock homeLock = Lock::Failed;
    if (makePrivateFolder(Defaults::settingsFolder()))
        homeLock = takeLock(homeLockPath(), home);
    if (homeLock == Lock::Taken)
        return reopenRunning(home.get());
    if (homeLock == Lock::Failed)
        home.reset();

    UniqueFd fd;
    switch (takeLock(lockPath(), fd)) {
    case Lock::Failed:
        return Claim::Failed;
    case Lock::Taken:
        return reopenRunning(-1);
    case Lock::Held:
        break;
    }
    lockFd_ = std::move(fd);
    if (home) {
        // Noted before the socket is there: a later start that reads it early
        // tries again. Where it cannot be noted (a full disk), a later start tries
        // its own runtime folder; the lock holds either way.
        const QByteArray socket = QFile::encodeName(socketPath()) + '\n';
        if (::ftruncate(home.get(), 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(home.get(), socket.constData(), size_t(socket.size()), 0);
        }
        homeLockFd_ = std::move(home);
    }
    return listen() ? Claim::Primary : Claim::Failed;
}

// Asks the running instance to reopen its panel: at the socket the home folder's
// lock file names, else at ours.
SingleInstance::Claim SingleInstance::reopenRunning(int homeLock)
{
    // The running instance may still be coming up, or busy: give it a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString recorded = homeLock >= 0 ? recordedSocket(homeLock) : QString();
        if (askToReopen(recorded.isEmpty() ? socketPath() : recorded))
            return Claim::Secondary;
        QThread::msleep(50);
    }
    return Claim::Secondary;
}

// True once the running instance has the request: it answered, or it keeps the
// connection open without answering yet. A connection it closed unanswered (it
// was full) is worth another try.
bool SingleInstance::askToReopen(const QString& path)
{
    sockaddr_un address {};
    if (!fillUnixAddress(path, address))
        return false;
    // Not blocking: a listener whose queue is full answers EAGAIN at once.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || !peerIsOwnUser(fd.get()))
        return false;
    static const char request[] = "reopen\n";
    if (::send(fd.get(), request, sizeof(request) - 1, MSG_NOSIGNAL) != ssize_t(sizeof(request) - 1))
        return false;
    // Wait briefly for the answer so the request is not cut off by our exit.
    pollfd waiting { fd.get(), POLLIN, 0 };
    if (::poll(&waiting, 1, 2000) <= 0)
        return true;
    char answer[8];
    return ::recv(fd.get(), answer, sizeof(answer), 0) > 0;
}

bool SingleInstance::listen()
{
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address {};
    if (!fillUnixAddress(socketPath(), address))
        return false;
    // We hold the lock, so a socket left at the path is from an instance that died.
    struct stat info { };
    if (::lstat(path.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid())
            return false;
        ::unlink(path.constData());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return false;
    // The socket file is created 0600 from the start, never world-accessible in between.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0 || ::chmod(path.constData(), 0600) != 0 || ::listen(fd.get(), 16) != 0)
        return false;
    serverFd_ = std::move(fd);
    serverNotifier_ = std::make_unique<QSocketNotifier>(serverFd_.get(), QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void SingleInstance::accept()
{
    for (int taken = 0; taken < acceptsPerWakeUp; ++taken) {
        UniqueFd fd(::accept4(serverFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Without a descriptor to take it the connection stays queued, and the
            // notifier would fire again at once, forever.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting();
            return;
        }
        if (!peerIsOwnUser(fd.get()))
            continue;
        if (int(peers_.size()) >= maxPeers)
            dropOldest();
        const int key = fd.get();
        Peer& peer = peers_[key];
        peer.fd = std::move(fd);
        peer.age.start();
        peer.notifier = std::make_unique<QSocketNotifier>(key, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, key] { read(key); });
        if (!idleSweep_.isActive())
            idleSweep_.start();
        // A request usually arrives together with its connection.
        read(key);
    }
}

void SingleInstance::pauseAccepting()
{
    serverNotifier_->setEnabled(false);
    QTimer::singleShot(acceptPauseMilliseconds, this, [this] {
        if (serverNotifier_)
            serverNotifier_->setEnabled(true);
    });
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
    if (buffer.contains('\n'))
        handle(fd);
    else if (buffer.size() >= maxRequest)
        drop(fd);
}

void SingleInstance::handle(int fd)
{
    const QByteArray& buffer = peers_.at(fd).buffer;
    const bool reopening = buffer.left(buffer.indexOf('\n')) == "reopen";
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
    if (peers_.empty())
        idleSweep_.stop();
}

// Makes room for a new connection. The oldest may have sent its request in the
// meantime; it is heard before it goes.
void SingleInstance::dropOldest()
{
    auto oldest = peers_.end();
    for (auto it = peers_.begin(); it != peers_.end(); ++it)
        if (oldest == peers_.end() || it->second.age.elapsed() > oldest->second.age.elapsed())
            oldest = it;
    if (oldest == peers_.end())
        return;
    const int fd = oldest->first;
    read(fd);
    drop(fd);
}

void SingleInstance::dropIdle()
{
    std::vector<int> idle;
    for (const auto& [fd, peer] : peers_)
        if (peer.age.elapsed() >= idleMilliseconds)
            idle.push_back(fd);
    for (int fd : idle)
        drop(fd);
}
