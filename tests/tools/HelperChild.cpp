#include "HelperChild.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

HelperChild::HelperChild(
    const QString& mode, const QString& display, const QString& home, const QStringList& environment)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    UniqueFd childIn(in[0]), childOut(out[1]);
    input_.reset(in[1]);
    output_.reset(out[0]);
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_TOOLS_HELPER);
    options.arguments = { mode };
    QStringList own { "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/.run", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
        "DELVANE_PLATFORM=real", "PATH=/usr/bin:/bin" };
    // The test's other XDG folders and buses (see TestEnv), none of the machine's.
    const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
    for (const QString& name : current.keys())
        if ((name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("DBUS_")))
            && name != QLatin1String("XDG_RUNTIME_DIR"))
            own << name + QLatin1Char('=') + current.value(name);
    options.environment = own + environment;
    options.input = options.output = SubprocessOptions::Stream::Fd;
    options.inputFd = childIn.get();
    options.outputFd = childOut.get();
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 600;
    child_ = std::make_unique<Subprocess>(options);
    try {
        child_->start();
        started_ = true;
    } catch (...) {
        child_.reset();
    }
}

HelperChild::~HelperChild()
{
    input_.reset(); // the clip mode ends with its input
    if (child_) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2000 && line(0.1))
            ;
        child_->kill(15);
        child_->wait();
    }
}

void HelperChild::send(const QByteArray& line)
{
    const QByteArray text = line + '\n';
    qsizetype done = 0;
    while (input_ && done < text.size()) {
        const ssize_t wrote = ::write(input_.get(), text.constData() + done, size_t(text.size() - done));
        if (wrote <= 0)
            return;
        done += wrote;
    }
}

std::optional<QByteArray> HelperChild::line(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const qsizetype end = buffered_.indexOf('\n');
        if (end >= 0) {
            const QByteArray found = buffered_.left(end);
            buffered_.remove(0, end + 1);
            return found;
        }
        const qint64 left = qint64(seconds * 1000) - timer.elapsed();
        if (left <= 0 || !output_)
            return std::nullopt;
        pollfd watch { output_.get(), POLLIN, 0 };
        if (::poll(&watch, 1, int(left)) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
        if (got <= 0) {
            output_.reset();
            return std::nullopt;
        }
        buffered_.append(buffer, got);
    }
}

std::optional<QByteArray> HelperChild::ask(const QByteArray& line, double seconds)
{
    send(line);
    return this->line(seconds);
}
