#include "tiling/TilingIPC.h"

#include "base/Clock.h"
#include "base/Globals.h"
#include "base/LocalSocket.h"
#include "tiling/TilingCommand.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Connections that have not sent their message yet: at most this many, each for
// at most this long, so that idle connections cannot pile up on the main thread.
// While that many wait, the next ones wait in the queue of the listening socket
// (a caller sends its message right after connecting: the wait is short).
constexpr int maxPeers = 8;
constexpr double peerSeconds = 2;
constexpr int acceptsPerWakeUp = 4 * maxPeers;
constexpr int listenQueue = 64;

// A port that still answers connections holds the name; a socket file whose port
// is gone refuses them and may be replaced.
bool portRunning(const sockaddr_un& address)
{
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe)
        return true;
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return true;
    // A full queue of waiting connections belongs to a port that runs.
    return errno != ECONNREFUSED && errno != ENOENT;
}

std::string bytes(const QByteArray& array)
{
    return array.toStdString();
}

std::string runtimeBytes()
{
    return bytes(QFile::encodeName(runtimeFolder()));
}

std::vector<std::string> wordBytes(const QStringList& words)
{
    std::vector<std::string> texts;
    for (const QString& word : words)
        texts.push_back(bytes(word.toLocal8Bit()));
    return texts;
}

} // namespace

struct TilingIPC::Peer {
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;
    TimerHandle expiry;
};

TilingIPC::TilingIPC() = default;

TilingIPC::~TilingIPC()
{
    close();
}

const QString& TilingIPC::name()
{
    static const QString value = QString::fromStdString(TilingIPCClient::name());
    return value;
}

QStringList TilingIPC::commands()
{
    return TilingCommand::portCommands();
}

bool TilingIPC::accepts(const QString& command)
{
    return TilingIPCClient::accepts(command.toUtf8().toStdString());
}

std::optional<QString> TilingIPC::path(const QString& name)
{
    const std::optional<std::string> file = TilingIPCClient::path(runtimeBytes(), bytes(QFile::encodeName(name)));
    if (!file)
        return std::nullopt;
    return QFile::decodeName(QByteArray::fromStdString(*file));
}

bool TilingIPC::open(const QString& name)
{
    close();
    const std::optional<QString> where = path(name);
    sockaddr_un address {};
    if (!where || !fillUnixAddress(*where, address))
        return false;
    const QByteArray file = QFile::encodeName(*where);
    struct stat info { };
    if (::lstat(file.constData(), &info) == 0) {
        // Only a socket of ours is ever replaced, and only once its port is gone.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() || portRunning(address))
            return false;
        ::unlink(file.constData());
    } else if (errno != ENOENT) {
        return false;
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return false;
    // The folder is shut to everyone else, so the moment between bind and chmod
    // shows the socket to nobody.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    if (::chmod(file.constData(), 0600) != 0 || ::listen(fd.get(), listenQueue) != 0
        || ::lstat(file.constData(), &info) != 0) {
        ::unlink(file.constData());
        return false;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    path_ = *where;
    listener_ = std::move(fd);
    source_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(source_.get(), &QSocketNotifier::activated, source_.get(), [this] { accept(); });
    return true;
}

void TilingIPC::close()
{
    while (!peers_.empty())
        drop(peers_.begin()->first);
    source_.reset();
    if (!listener_)
        return;
    const QByteArray file = QFile::encodeName(path_);
    struct stat info { };
    if (::lstat(file.constData(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(file.constData());
    listener_.reset();
    path_.clear();
}

std::optional<QByteArray> TilingIPC::reply(const QByteArray& request) const
{
    if (request.isEmpty() || request.size() > maxMessage)
        return std::nullopt;
    // Every accepted command is ASCII: a request that is one is valid UTF-8 as well.
    if (!TilingIPCClient::accepts(std::string_view(request.constData(), size_t(request.size()))))
        return std::nullopt;
    const QString answer = handler ? handler(QString::fromLatin1(request)) : QStringLiteral("inactive");
    return answer.toUtf8();
}

void TilingIPC::accept()
{
    for (int taken = 0; taken < acceptsPerWakeUp && listener_; ++taken) {
        // Full: the next connections wait in the listening queue until one of
        // these has sent its message or run out of time.
        if (int(peers_.size()) >= maxPeers) {
            if (source_)
                source_->setEnabled(false);
            return;
        }
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Without a descriptor to take it the connection stays queued and the
            // notifier would fire again at once: let the port rest a moment.
            if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && source_) {
                source_->setEnabled(false);
                QSocketNotifier* source = source_.get();
                appClock().after(0.2, source, [source] { source->setEnabled(true); });
            }
            return;
        }
        // Another user's program is not heard at all.
        if (!peerIsOwnUser(fd.get()))
            continue;
        const int key = fd.get();
        auto peer = std::make_unique<Peer>();
        peer->fd = std::move(fd);
        peer->notifier = std::make_unique<QSocketNotifier>(key, QSocketNotifier::Read);
        QObject::connect(
            peer->notifier.get(), &QSocketNotifier::activated, peer->notifier.get(), [this, key] { read(key); });
        peer->expiry = appClock().after(peerSeconds, peer->notifier.get(), [this, key] { drop(key); });
        peers_[key] = std::move(peer);
        // The message usually arrives together with its connection.
        read(key);
    }
}

void TilingIPC::read(int fd)
{
    if (!peers_.count(fd))
        return;
    char buffer[maxMessage + 1];
    // MSG_TRUNC: the message's whole length, even where it does not fit; a longer
    // one is never looked at.
    const ssize_t length = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC);
    if (length < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    const std::optional<QByteArray> answer
        = length > 0 && length <= maxMessage ? reply(QByteArray(buffer, int(length))) : std::nullopt;
    if (answer) {
        [[maybe_unused]] const ssize_t sent
            = ::send(fd, answer->constData(), size_t(answer->size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    drop(fd);
}

void TilingIPC::drop(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end())
        return;
    Peer& peer = *it->second;
    peer.expiry.cancel();
    peer.notifier->setEnabled(false);
    // The notifier may be the sender of the current call: it goes later.
    peer.notifier.release()->deleteLater();
    peers_.erase(it);
    // A place is free again for those waiting in the listening queue.
    if (source_ && !source_->isEnabled() && int(peers_.size()) < maxPeers)
        source_->setEnabled(true);
}

std::optional<QString> TilingIPC::send(const QString& command, const QString& name)
{
    if (!accepts(command))
        return std::nullopt;
    const std::optional<QString> where = path(name);
    if (!where)
        return std::nullopt;
    const std::optional<std::string> answer
        = TilingIPCClient::send(bytes(command.toUtf8()), bytes(QFile::encodeName(*where)));
    if (!answer)
        return std::nullopt;
    return QString::fromStdString(*answer);
}

TilingIPC::Outcome TilingIPC::run(const QStringList& words)
{
    const TilingIPCClient::Outcome outcome = TilingIPCClient::run(wordBytes(words), runtimeBytes());
    return { QByteArray::fromStdString(outcome.output), outcome.status };
}

void TilingIPC::cli(const QStringList& words)
{
    TilingIPCClient::cli(wordBytes(words), runtimeBytes());
}
