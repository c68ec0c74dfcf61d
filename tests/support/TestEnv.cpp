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

namespace {
void restore(const char* name, const QByteArray& value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}
} // namespace

TestEnv::TestEnv()
{
    home_ = QFileInfo(dir_.path()).canonicalFilePath();
    oldHome_ = qgetenv("HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    oldData_ = qgetenv("XDG_DATA_HOME");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("HOME", home_.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home_ + "/.local/share").toLocal8Bit());
    QDir().mkpath(home_ + "/.run");
    QFile::setPermissions(home_ + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home_ + "/.run").toLocal8Bit());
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
    restore("HOME", oldHome_);
    restore("XDG_CONFIG_HOME", oldConfig_);
    restore("XDG_DATA_HOME", oldData_);
    restore("XDG_RUNTIME_DIR", oldRuntime_);
    setHome(oldHome_.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(oldHome_));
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
