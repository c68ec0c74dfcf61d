#include "base/LocalSocket.h"

#include <QFile>

bool fillUnixAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    return unixSocketAddress(std::string_view(bytes.constData(), size_t(bytes.size())), address);
}
