#include "tiling/TilingIPC.h"

#include "base/Clock.h"
#include "base/Globals.h"
#include "base/LocalSocket.h"
#include "tiling/TilingCommand.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const noReply = "Fensterverwaltung starten und lokale CLI unter /wm aktivieren.";
const char* const unknownCommand = "Unbekannter Befehl. Siehe --wm help.";

// Connections that have not sent their message yet: at most this many, each for
// at most this long, so that idle connections cannot pile up on the main thread.
// While that many wait, the next ones wait in the queue of the listening socket
// (a caller sends its message right after connecting: the wait is short).
constexpr int maxPeers = 8;
constexpr double peerSeconds = 2;
constexpr int acceptsPerWakeUp = 4 * maxPeers;
constexpr int listenQueue = 64;
// The client waits 1 s for its request to go out and 2 s to hear back. A port
// that is busy for longer than that (its queue full, the main thread at work) is
// asked again, within the three seconds the two give together.
constexpr double sendSeconds = 1;
constexpr double replySeconds = 2;
// Replies are a few dozen bytes; anything longer than this is no reply of ours.
constexpr int maxReply = 1024;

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

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

timeval timeout(double seconds)
{
    timeval value {};
    value.tv_sec = time_t(seconds);
    value.tv_usec = suseconds_t((seconds - double(value.tv_sec)) * 1e6);
    return value;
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
    static const QString value = QStringLiteral("local.delvane.desktop.layout.") + QString::number(::getuid());
    return value;
}

QStringList TilingIPC::commands()
{
    return TilingCommand::portCommands();
}

bool TilingIPC::accepts(const QString& command)
{
    return commands().contains(command);
}

std::optional<QString> TilingIPC::path(const QString& name)
{
    const QString folder = runtimeFolder();
    struct stat info { };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::nullopt;
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString file = folder + QLatin1Char('/') + name;
    sockaddr_un address {};
    if (!fillUnixAddress(file, address))
        return std::nullopt;
    return file;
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
    const std::optional<QString> command = decodeUtf8(request);
    if (!command || !accepts(*command))
        return std::nullopt;
    const QString answer = handler ? handler(*command) : QStringLiteral("inactive");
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

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One try at a request: the reply, or whether another try may get one.
struct Attempt {
    std::optional<QByteArray> reply;
    bool again = false;
};

Attempt attempt(const sockaddr_un& address, const QByteArray& request, double deadline)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return {};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // A full queue of waiting connections: the port runs, but callers came
        // faster than it takes them. No port at all (refused, no file): no.
        return { std::nullopt, errno == EAGAIN || errno == EINTR };
    }
    // A port that another user put there learns nothing of the command.
    if (!peerIsOwnUser(fd.get()))
        return {};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    const double left = std::max(deadline - steadySeconds(), 0.001);
    const timeval sending = timeout(std::min(sendSeconds, left));
    const timeval receiving = timeout(std::min(replySeconds, left));
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0
        || ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sending, sizeof(sending)) != 0
        || ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &receiving, sizeof(receiving)) != 0)
        return {};
    if (::send(fd.get(), request.constData(), size_t(request.size()), MSG_NOSIGNAL) != ssize_t(request.size()))
        return { std::nullopt, errno == EAGAIN || errno == EINTR || errno == EPIPE };
    char buffer[maxReply];
    ssize_t length = -1;
    do
        length = ::recv(fd.get(), buffer, sizeof(buffer), MSG_TRUNC);
    while (length < 0 && errno == EINTR);
    // Closed without a word: the port let the connection go before it read the
    // request (it never answers a request it read without a reply), so nothing
    // was done and it may be asked again. No reply in time: it was asked.
    if (length == 0)
        return { std::nullopt, true };
    if (length < 0 || length > ssize_t(sizeof(buffer)))
        return {};
    return { QByteArray(buffer, int(length)), false };
}

} // namespace

std::optional<QString> TilingIPC::send(const QString& command, const QString& name)
{
    if (!accepts(command))
        return std::nullopt;
    const std::optional<QString> where = path(name);
    sockaddr_un address {};
    if (!where || !fillUnixAddress(*where, address))
        return std::nullopt;
    const QByteArray request = command.toUtf8();
    if (request.size() > maxMessage)
        return std::nullopt;

    // A burst of callers may find the port's queue full for a moment: they try
    // again, a little later each time.
    const double deadline = steadySeconds() + sendSeconds + replySeconds;
    for (int pause = 1;; pause = std::min(pause * 2, 32)) {
        const Attempt outcome = attempt(address, request, deadline);
        if (outcome.reply)
            return decodeUtf8(*outcome.reply);
        const double left = deadline - steadySeconds();
        if (!outcome.again || left <= 0)
            return std::nullopt;
        const int wait = std::min(pause, std::max(1, int(left * 1000)));
        ::usleep(useconds_t(wait) * 1000);
    }
}

TilingIPC::Outcome TilingIPC::run(const QStringList& words)
{
    const QString text = words.join(QLatin1Char(' '));
    if (words.isEmpty() || text == QLatin1String("help"))
        return { commands().join(QLatin1Char('\n')).toUtf8() + '\n', 0 };
    if (!accepts(text))
        return { QByteArray(unknownCommand) + '\n', 2 };
    if (const std::optional<QString> answer = send(text, name()))
        return { answer->toUtf8() + '\n', 0 };
    return { QByteArray(noReply) + '\n', 1 };
}

void TilingIPC::cli(const QStringList& words)
{
    const Outcome outcome = run(words);
    std::fwrite(outcome.output.constData(), 1, size_t(outcome.output.size()), stdout);
    std::fflush(stdout);
    // Nothing of the application was started: there is nothing to take down.
    std::_Exit(outcome.status);
}
