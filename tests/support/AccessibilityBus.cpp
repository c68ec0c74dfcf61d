#include "support/AccessibilityBus.h"

#include "support/Daemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

AccessibilityBus::~AccessibilityBus()
{
    endDaemon(launcher_);
}

bool AccessibilityBus::start()
{
    if (!session_.start()) {
        problem_ = session_.problem();
        return false;
    }
    // The launcher reads its settings' schemas from the system's data folders, which
    // the test's own environment leaves out.
    launcher_ = startDaemon({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" }, {},
        { "XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_CONFIG_DIRS=/etc/xdg" });
    if (launcher_ < 0) {
        problem_ = QStringLiteral("at-spi-bus-launcher did not start (is at-spi2-core installed?)");
        return false;
    }
    const QString name = QStringLiteral("delvane-test-a11y");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(session_.address()), name);
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address_ = reply.arguments().first().toString();
        }
        QDBusConnection::disconnectFromBus(name);
        if (!address_.isEmpty())
            return true;
        QThread::msleep(50);
    }
    problem_ = QStringLiteral("the accessibility bus did not come up");
    return false;
}
