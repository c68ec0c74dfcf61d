#pragma once

#include "base/UnixSocket.h"

#include <QString>

#include <sys/un.h>

// The address of a Unix socket file; false when the path is empty or too long for
// sun_path (it would be cut, and name another socket).
bool fillUnixAddress(const QString& path, sockaddr_un& address);
