#pragma once

// Unix socket addresses and their peers, in the standard library and POSIX alone
// (header-only, like UniqueFd.h), for programs that load no Qt. LocalSocket.h
// gives the same for paths held as QString.

#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The address of a Unix socket file; false when the path is empty or too long for
// sun_path (it would be cut, and name another socket).
inline bool unixSocketAddress(std::string_view path, sockaddr_un& address)
{
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The user on the other end of a connected Unix socket is this process's own.
inline bool peerIsOwnUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    return credentials.uid == ::getuid();
}
