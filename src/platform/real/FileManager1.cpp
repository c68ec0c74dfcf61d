#include "platform/real/FileManager1.h"

#include "platform/real/DBusBuses.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace {
constexpr int callMilliseconds = 3000;
} // namespace

bool showInFileManager(const QStringList& paths)
{
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    if (uris.isEmpty())
        return false;
    const QString name = busConnectionName("filemanager");
    bool shown = false;
    {
        QDBusConnection session = openBus(QDBusConnection::SessionBus, name);
        if (session.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("ShowItems"));
            // The file names travel as a list of strings, never inside a text
            // that something else parses.
            call << uris << QString();
            shown = session.call(call, QDBus::Block, callMilliseconds).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return shown;
}
