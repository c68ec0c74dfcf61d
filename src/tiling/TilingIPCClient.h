#pragma once

// The client of the tiling manager's command port (TilingIPC.h), in the standard
// library and POSIX alone: the launcher answers "Delvane --wm …" with it before
// anything of Qt is loaded, and TilingIPC's static side is this with its texts
// converted. Commands, replies and paths are bytes (commands and replies UTF-8).
//
// One message each way per connection over a Unix socket of the user's own in the
// private runtime folder: the command, at most maxMessage bytes, and the reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TilingIPCClient {

constexpr int maxMessage = 128;

// "local.delvane.desktop.layout." and the real user id: one port per user.
const std::string& name();
// What the port accepts, sorted by code point (TilingCommandTable::portCommands).
const std::vector<std::string>& commands();
bool accepts(std::string_view command);
// Where the port of that name lives in `folder`, the runtime folder, which must
// be a real folder of ours shut to everyone else; none otherwise.
std::optional<std::string> path(const std::string& folder, std::string_view name);

// Sends an accepted command to the port whose socket is `file` and waits for the
// reply (1 s to send, 2 s to hear back). None for a command that is not accepted,
// no port, a port that is not of this user, no reply, or one that is not UTF-8; a
// leading byte order mark is no part of the reply. A port whose queue is full, or
// that let the connection go before it read the request, is asked again, as long
// as the call stays within those 3 s.
std::optional<std::string> send(std::string_view command, const std::string& file);

// What "--wm" prints for the words, and its exit status: 0, 1 without a reply,
// 2 for a text that is no accepted command. `folder` is the runtime folder.
struct Outcome {
    std::string output;
    int status = 0;
};
Outcome run(const std::vector<std::string>& words, const std::string& folder);
// Prints run()'s output to standard output and ends the process with its status
// (a closed standard output ends nothing early).
[[noreturn]] void cli(const std::vector<std::string>& words, const std::string& folder);

// Valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut
// sequence.
bool isUtf8(std::string_view bytes);

} // namespace TilingIPCClient
