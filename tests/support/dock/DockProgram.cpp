/*
 * Runs one helper process at a time with its standard output redirected into a log file, and
 * answers questions about that output by reading the whole file again. Both start functions end in
 * `launch`, which stops the previous process before it sets up the log, the optional command pipe
 * and the environment. `send` needs a process started with the command pipe. The log's path
 * outlives `stop`, so the output can still be read after the process has ended.
 */
#include "support/dock/DockProgram.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

void DockProgram::start(const TestEnv& env, const QString& display, const QString& program,
    const QStringList& arguments, const QString& logName, const QStringList& environment, int seconds)
{
    launch(env, display, program, arguments, logName, environment, seconds, false);
}

void DockProgram::startTakingCommands(
    const TestEnv& env, const QString& display, const QString& program, const QString& logName, int seconds)
{
    launch(env, display, program, {}, logName, {}, seconds, true);
}

void DockProgram::launch(const TestEnv& env, const QString& display, const QString& program,
    const QStringList& arguments, const QString& logName, const QStringList& environment, int seconds, bool commands)
{
    stop();
    log_ = env.path(logName);
    // O_TRUNC empties a log left by an earlier start under the same name, so the readers never mix
    // two runs.
    fd_ = ::open(log_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipe[2] = { -1, -1 };
    if (commands) {
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    }
    SubprocessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = env.programEnvironment(
        QStringList { "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "DELVANE_PLATFORM=real", "LANG=C.UTF-8" }
        + environment);
    options.input = commands ? SubprocessOptions::Stream::Fd : SubprocessOptions::Stream::Null;
    options.inputFd = pipe[0];
    options.output = SubprocessOptions::Stream::Fd;
    options.outputFd = fd_;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = seconds;
    process_ = std::make_unique<Subprocess>(options);
    process_->start();
    // Once the child runs, the parent gives up its copy of the read end and keeps only the write
    // end for `send`.
    if (commands) {
        ::close(pipe[0]);
        commands_ = pipe[1];
    }
}

void DockProgram::send(const char* line)
{
    const std::string text = std::string(line) + "\n";
    // Comparing with the full size makes a partial write fail the test as well as an error.
    ASSERT_EQ(::write(commands_, text.data(), text.size()), ssize_t(text.size()));
}

QList<QByteArray> DockProgram::lines() const
{
    QFile file(log_);
    if (log_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // Output that ends in a newline gives a last, empty element: "a\nb\n" becomes "a", "b", "".
    return file.readAll().split('\n');
}

QList<QByteArray> DockProgram::last(const QByteArray& kind) const
{
    const QList<QByteArray> all = lines();
    // Searched from the end, so the newest report wins. The blank after `kind` keeps "drop" from
    // matching "dropped copy".
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->startsWith(kind + ' ') || *it == kind)
            return it->split(' ');
    return {};
}

QString DockProgram::field(const QString& name) const
{
    QFile file(log_);
    if (log_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    // Only the last non-empty line counts. The "=" in the comparison keeps "x" from matching a
    // field "xy=3".
    for (const QString& part : lines.last().split(QLatin1Char('\t')))
        if (part.startsWith(name + QLatin1Char('=')))
            return part.mid(name.size() + 1);
    return {};
}

void DockProgram::stop()
{
    // The process is killed and waited for before its object goes. Resetting both descriptors to
    // -1 makes a second call do nothing.
    if (process_) {
        process_->kill();
        process_->wait();
        process_.reset();
    }
    if (commands_ >= 0) {
        ::close(commands_);
        commands_ = -1;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

QRect fieldRect(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // "10,20,300,40" gives a rectangle at 10,20 of 300 by 40. Other than four parts gives a null
    // one, and a part that is no number counts as 0.
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

void installFromCatalogue(const TestEnv& env, const QString& plugin)
{
    const QString from = QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/") + plugin;
    const QString to = env.path(".local/share/Delvane/Plugins/") + plugin;
    QDir().mkpath(to);
    // QFile::copy does not overwrite, so installing the same plug-in twice into one home fails
    // here. Subfolders are not copied.
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name.toStdString();
}
