#pragma once

#include "base/UniqueFd.h"
#include "tiling/TilingIPCClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <sys/types.h>

class QSocketNotifier;

// The local command port of the tiling manager, and the "--wm" client that talks
// to it. The port is a Unix socket of the user's own (a file in the private
// runtime folder, mode 0600, the peer's user checked on both ends) that carries
// one message each way per connection: the command, at most 128 bytes, and the
// reply ("inactive", "queued" or the status line). Requests that are too long,
// not UTF-8 or no accepted command get no reply at all.
//
// The server side runs on the main thread; the client side is TilingIPCClient
// (the standard library alone, so the launcher loads no Qt), which the static
// members below wrap for callers that hold QString.
class TilingIPC {
public:
    using Handler = std::function<QString(const QString& command)>;

    TilingIPC();
    ~TilingIPC();
    TilingIPC(const TilingIPC&) = delete;
    TilingIPC& operator=(const TilingIPC&) = delete;

    static constexpr int maxMessage = TilingIPCClient::maxMessage;

    // "local.delvane.desktop.layout." and the real user id: one port per user.
    static const QString& name();
    // What the port accepts, sorted by code point: the command table without the
    // six that concern the panel or other applications, plus "status" and "stop".
    static QStringList commands();
    static bool accepts(const QString& command);
    // Where the port of that name lives: in the runtime folder, which must be a
    // real folder of ours shut to everyone else; none otherwise.
    static std::optional<QString> path(const QString& name);

    // Opens the port under `name` (closing first). False when the name is taken
    // by a running port, the folder is not private, or the socket cannot be made.
    bool open(const QString& name);
    // Closes the port and removes its socket file; the handler stays.
    void close();
    bool isOpen() const { return listener_.valid(); }

    // Answers the accepted commands; without one every accepted command gets
    // "inactive".
    Handler handler;

    // What one request gets back: none for no reply.
    std::optional<QByteArray> reply(const QByteArray& request) const;

    // Sends an accepted command to the port `name` and waits for the reply (1 s to
    // send, 2 s to hear back). None for a command that is not accepted, no port,
    // a port that is not of this user, no reply, or one that is not UTF-8. A port
    // whose queue is full, or that let the connection go before it read the
    // request, is asked again, as long as the call stays within those 3 s.
    static std::optional<QString> send(const QString& command, const QString& name);

    // What "--wm" prints for the words, and its exit status: 0, 1 without a reply,
    // 2 for a text that is no accepted command.
    struct Outcome {
        QByteArray output;
        int status = 0;
    };
    static Outcome run(const QStringList& words);
    // Prints run()'s output and ends the process with its status.
    [[noreturn]] static void cli(const QStringList& words);

private:
    struct Peer;

    void accept();
    void read(int fd);
    void drop(int fd);

    UniqueFd listener_;
    std::unique_ptr<QSocketNotifier> source_;
    QString path_;
    // The socket file as bound: close() removes only this one, never one that a
    // later instance put in its place.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::map<int, std::unique_ptr<Peer>> peers_;
};
