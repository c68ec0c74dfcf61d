#include "tiling/TilingIPCClient.h"

#include "base/UniqueFd.h"
#include "base/UnixSocket.h"
#include "tiling/TilingCommandTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const noReply = "Fensterverwaltung starten und lokale CLI unter /wm aktivieren.";
const char* const unknownCommand = "Unbekannter Befehl. Siehe --wm help.";

// The client waits 1 s for its request to go out and 2 s to hear back. A port
// that is busy for longer than that (its queue full, the main thread at work) is
// asked again, within the three seconds the two give together.
constexpr double sendSeconds = 1;
constexpr double replySeconds = 2;
// Replies are a few dozen bytes; anything longer than this is no reply of ours.
constexpr int maxReply = 1024;

timeval timeout(double seconds)
{
    timeval value {};
    value.tv_sec = time_t(seconds);
    value.tv_usec = suseconds_t((seconds - double(value.tv_sec)) * 1e6);
    return value;
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One try at a request: the reply, or whether another try may get one.
struct Attempt {
    std::optional<std::string> reply;
    bool again = false;
};

Attempt attempt(const sockaddr_un& address, std::string_view request, double deadline)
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
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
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
    return { std::string(buffer, size_t(length)), false };
}

std::string joined(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

} // namespace

const std::string& TilingIPCClient::name()
{
    static const std::string value = "local.delvane.desktop.layout." + std::to_string(::getuid());
    return value;
}

const std::vector<std::string>& TilingIPCClient::commands()
{
    static const std::vector<std::string> sorted = TilingCommandTable::portCommands();
    return sorted;
}

bool TilingIPCClient::accepts(std::string_view command)
{
    return std::binary_search(commands().begin(), commands().end(), command);
}

std::optional<std::string> TilingIPCClient::path(const std::string& folder, std::string_view name)
{
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return std::nullopt;
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file = folder + '/';
    file += name;
    sockaddr_un address {};
    if (!unixSocketAddress(file, address))
        return std::nullopt;
    return file;
}

std::optional<std::string> TilingIPCClient::send(std::string_view command, const std::string& file)
{
    sockaddr_un address {};
    if (!accepts(command) || command.size() > size_t(maxMessage) || !unixSocketAddress(file, address))
        return std::nullopt;

    // A burst of callers may find the port's queue full for a moment: they try
    // again, a little later each time.
    const double deadline = steadySeconds() + sendSeconds + replySeconds;
    for (int pause = 1;; pause = std::min(pause * 2, 32)) {
        Attempt outcome = attempt(address, command, deadline);
        if (outcome.reply) {
            if (!isUtf8(*outcome.reply))
                return std::nullopt;
            std::string& reply = *outcome.reply;
            if (reply.compare(0, 3, "\xEF\xBB\xBF") == 0)
                reply.erase(0, 3);
            return std::move(reply);
        }
        const double left = deadline - steadySeconds();
        if (!outcome.again || left <= 0)
            return std::nullopt;
        const int wait = std::min(pause, std::max(1, int(left * 1000)));
        ::usleep(useconds_t(wait) * 1000);
    }
}

TilingIPCClient::Outcome TilingIPCClient::run(const std::vector<std::string>& words, const std::string& folder)
{
    const std::string text = joined(words, ' ');
    if (words.empty() || text == "help")
        return { joined(commands(), '\n') + '\n', 0 };
    if (!accepts(text))
        return { std::string(unknownCommand) + '\n', 2 };
    if (const std::optional<std::string> file = path(folder, name()))
        if (const std::optional<std::string> answer = send(text, *file))
            return { *answer + '\n', 0 };
    return { std::string(noReply) + '\n', 1 };
}

void TilingIPCClient::cli(const std::vector<std::string>& words, const std::string& folder)
{
    // A reader that went away (a pipe into "head") fails the write, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    const Outcome outcome = run(words, folder);
    std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
    std::fflush(stdout);
    // Nothing of the application was started: there is nothing to take down.
    std::_Exit(outcome.status);
}

bool TilingIPCClient::isUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t point = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = byte(i + k);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
