#include "support/dock/DockProgram.h"

#include "support/TestEnv.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

void DockProgram::start(TestEnv& env, const QString& display, const QString& program, const QStringList& arguments,
    const QString& logName, const QStringList& environment)
{
    stop();
    log_ = env.path(logName);
    fd_ = ::open(log_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    SubprocessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = env.programEnvironment(
        QStringList { "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "DELVANE_PLATFORM=real", "LANG=C.UTF-8" }
        + environment);
    options.input = SubprocessOptions::Stream::Null;
    options.output = SubprocessOptions::Stream::Fd;
    options.outputFd = fd_;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 120;
    process_ = std::make_unique<Subprocess>(options);
    process_->start();
}

QList<QByteArray> DockProgram::lines() const
{
    QFile file(log_);
    if (log_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

void DockProgram::stop()
{
    if (process_) {
        process_->kill();
        process_->wait();
        process_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
