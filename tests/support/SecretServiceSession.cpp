#include "support/SecretServiceSession.h"

#include "shell/Subprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// Starts a daemon that stays running after we stop reading from it; its output goes
// to a file so it can never block on a full pipe.
pid_t spawnDaemon(const std::vector<std::string>& args, const QString& outputFile, const QByteArray& input = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outputFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[0] >= 0) {
        close(fds[0]);
        if (!input.isEmpty())
            (void)!write(fds[1], input.constData(), size_t(input.size()));
        close(fds[1]);
    }
    return pid;
}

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

void stop(int& pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}
} // namespace

SecretServiceSession::SecretServiceSession()
{
    oldBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    oldHome_ = qgetenv("HOME");
}

SecretServiceSession::~SecretServiceSession()
{
    stop(keyringPid_);
    stop(busPid_);
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DBUS_SESSION_BUS_ADDRESS", oldBus_);
    restore("XDG_RUNTIME_DIR", oldRuntime_);
    restore("HOME", oldHome_);
}

bool SecretServiceSession::start()
{
    const QString base = dir_.path();
    QDir().mkpath(base + "/run");
    QFile::setPermissions(base + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(base + "/home");
    qputenv("XDG_RUNTIME_DIR", (base + "/run").toLocal8Bit());
    qputenv("HOME", (base + "/home").toLocal8Bit());

    busPid_ = spawnDaemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, base + "/bus");
    const QByteArray address = waitForLine(base + "/bus", 10);
    if (busPid_ < 0 || address.isEmpty()) {
        problem_ = "dbus-daemon did not start";
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // --unlock reads the new login keyring's password from standard input.
    keyringPid_ = spawnDaemon({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                              base + "/keyring", "test-password");
    if (keyringPid_ < 0) {
        problem_ = "gnome-keyring-daemon did not start";
        return false;
    }
    // Wait until the daemon owns the Secret Service name on our bus.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        SubprocessOptions query;
        query.program = "/usr/bin/dbus-send";
        query.arguments = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
        query.timeoutSeconds = 5;
        SubprocessResult answer = Subprocess::run(query);
        if (answer.output.contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    problem_ = "the Secret Service did not appear on the session bus";
    return false;
}
