#include "support/PrivateBus.h"

#include "support/Daemon.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

PrivateBus::PrivateBus(const char* variable)
    : variable_(variable)
    , old_(qgetenv(variable))
{
}

PrivateBus::~PrivateBus()
{
    endDaemon(pid_);
    if (old_.isNull())
        qunsetenv(variable_);
    else
        qputenv(variable_, old_);
}

bool PrivateBus::start()
{
    const QString file = dir_.path() + "/address";
    pid_ = startDaemon({ "dbus-daemon", "--session", "--nofork", "--print-address=1" }, DaemonIo { file, {}, -1 });
    QElapsedTimer timer;
    timer.start();
    while (pid_ > 0 && timer.elapsed() < 30000) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray content = f.readAll();
            if (content.contains('\n')) {
                address_ = content.left(content.indexOf('\n'));
                qputenv(variable_, address_);
                return true;
            }
        }
        QThread::msleep(20);
    }
    problem_ = "dbus-daemon did not start";
    return false;
}
