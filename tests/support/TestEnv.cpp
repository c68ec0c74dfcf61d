#include "support/TestEnv.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

extern char** environ;

namespace {
void restore(const QByteArray& name, const QByteArray& value)
{
    if (value.isNull())
        qunsetenv(name.constData());
    else
        qputenv(name.constData(), value);
}

// The names of the environment's variables that begin with `prefix`.
QList<QByteArray> variablesStartingWith(const QByteArray& prefix)
{
    QList<QByteArray> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.startsWith(prefix))
            names.append(line.left(eq));
    }
    return names;
}

void makeOwnFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

TestEnv::TestEnv()
{
    home_ = QFileInfo(dir_.path()).canonicalFilePath();
    // Every XDG variable of the machine goes (the current desktop, the session, the
    // menus as well); the buses of the machine are never reached.
    QList<QByteArray> names = variablesStartingWith("XDG_");
    names << "HOME"
          << "DBUS_SESSION_BUS_ADDRESS"
          << "DBUS_SYSTEM_BUS_ADDRESS";
    for (const QByteArray& name : std::as_const(names)) {
        saved_.append({ name, qgetenv(name.constData()) });
        qunsetenv(name.constData());
    }
    const QList<QPair<const char*, QString>> folders {
        { "XDG_CONFIG_HOME", home_ + "/.config" },
        { "XDG_DATA_HOME", home_ + "/.local/share" },
        { "XDG_CACHE_HOME", home_ + "/.cache" },
        { "XDG_STATE_HOME", home_ + "/.local/state" },
        { "XDG_DATA_DIRS", home_ + "/system/share" },
        { "XDG_CONFIG_DIRS", home_ + "/system/xdg" },
    };
    for (const auto& [name, folder] : folders) {
        QDir().mkpath(folder);
        qputenv(name, folder.toLocal8Bit());
    }
    // The file type database is the one shared-mime-info installs: what type a file
    // is, is no setting of the machine's, and Qt has no database of its own here.
    if (QFileInfo::exists(QStringLiteral("/usr/share/mime/mime.cache")))
        QFile::link(QStringLiteral("/usr/share/mime"), home_ + "/system/share/mime");
    qputenv("HOME", home_.toLocal8Bit());
    makeOwnFolder(home_ + "/.run");
    qputenv("XDG_RUNTIME_DIR", (home_ + "/.run").toLocal8Bit());
    // Addresses where no bus listens: nothing falls back to the machine's buses, and
    // a private bus of the test's own takes their place while it runs.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home_ + "/.run/no-session-bus").toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home_ + "/.run/no-system-bus").toLocal8Bit());
    setHome(home_);
    Defaults::setStandardPath(home_ + "/.config/Delvane/local.delvane.json");
    platform().setBackend(Backend::Sim);
    setClock(&clock_);
}

TestEnv::~TestEnv()
{
    setClock(nullptr);
    platform().reset();
    Defaults::setStandardPath(QString());
    // What the test set itself goes as well.
    for (const QByteArray& name : variablesStartingWith("XDG_"))
        qunsetenv(name.constData());
    for (const auto& [name, value] : std::as_const(saved_))
        restore(name, value);
    const QByteArray oldHome = qgetenv("HOME");
    setHome(oldHome.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(oldHome));
}

QStringList TestEnv::programEnvironment(const QStringList& extra) const
{
    QStringList result { "HOME=" + home_, QStringLiteral("PATH=/usr/bin:/bin") };
    QList<QByteArray> names = variablesStartingWith("XDG_");
    names << "DBUS_SESSION_BUS_ADDRESS"
          << "DBUS_SYSTEM_BUS_ADDRESS";
    for (const QByteArray& name : std::as_const(names))
        if (qEnvironmentVariableIsSet(name.constData()))
            result << QString::fromLocal8Bit(name + "=" + qgetenv(name.constData()));
    for (const QString& entry : extra) {
        const QString name = entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        result.removeIf([&name](const QString& line) { return line.startsWith(name); });
        result << entry;
    }
    return result;
}

void TestEnv::write(const QString& relative, const QByteArray& content, bool executable) const
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(target));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

bool waitUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
