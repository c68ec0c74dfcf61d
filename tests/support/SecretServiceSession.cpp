#include "support/SecretServiceSession.h"

#include "support/Daemon.h"

#include "base/Subprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray waitForLine(const QString& file, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray content = f.readAll();
            if (content.contains('\n'))
                return content.left(content.indexOf('\n'));
        }
        QThread::msleep(20);
    }
    return {};
}

} // namespace

SecretServiceSession::SecretServiceSession()
{
    oldBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

SecretServiceSession::~SecretServiceSession()
{
    endDaemon(keyringPid_);
    endDaemon(busPid_);
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DBUS_SESSION_BUS_ADDRESS", oldBus_);
}

bool SecretServiceSession::start()
{
    const QString base = dir_.path();
    QDir().mkpath(base + "/run");
    QFile::setPermissions(base + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(base + "/home");

    // The bus, the keyring and the prompter the keyring asks for (started by the
    // bus) live in a home and runtime folder of their own, and read their settings'
    // schemas and services from the system's data folders, which the test's own
    // environment leaves out. The test keeps its environment but the bus address.
    const std::string home = (base + "/home").toStdString();
    const std::vector<std::string> system { "HOME=" + home, "XDG_RUNTIME_DIR=" + (base + "/run").toStdString(),
        "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_CONFIG_DIRS=/etc/xdg" };
    busPid_ = startDaemon(
        { "dbus-daemon", "--session", "--nofork", "--print-address=1" }, DaemonIo { base + "/bus", {}, -1 }, system);
    const QByteArray address = waitForLine(base + "/bus", 30);
    if (busPid_ < 0 || address.isEmpty()) {
        problem_ = "dbus-daemon did not start";
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // --unlock reads the new login keyring's password from standard input.
    keyringPid_ = startDaemon({ "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets" },
        DaemonIo { base + "/keyring", "test-password", -1 }, system);
    if (keyringPid_ < 0) {
        problem_ = "gnome-keyring-daemon did not start";
        return false;
    }
    // Wait until the daemon owns the Secret Service name on our bus.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        SubprocessOptions query;
        query.program = "/usr/bin/dbus-send";
        query.arguments = { "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets" };
        query.timeoutSeconds = 5;
        SubprocessResult answer = Subprocess::run(query);
        if (answer.output.contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    problem_ = "the Secret Service did not appear on the session bus";
    return false;
}
