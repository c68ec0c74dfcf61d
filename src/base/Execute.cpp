#include "base/Execute.h"

#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"

#include <QProcessEnvironment>

QString childSearchPath()
{
    return home()
        + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/Library/Frameworks/Python.framework/Versions/3.12/bin:"
          "/usr/bin:/bin:/usr/sbin:/sbin";
}

QStringList childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), childSearchPath());
    return environment.toStringList();
}

QByteArray execute(const QString& path, const QStringList& arguments, const std::optional<QByteArray>& input)
{
    // The child would start in the home folder; without it the launch error would
    // name the program instead of what is missing.
    if (const QString problem = homeProblem(); !problem.isEmpty())
        throw Failure(problem);
    SubprocessOptions options;
    options.program = path;
    options.arguments = arguments;
    options.workingDirectory = home();
    options.environment = childEnvironment();
    options.stdinData = input.value_or(QByteArray());
    options.errorLimit = 4 << 20;

    SubprocessResult result = Subprocess::run(std::move(options));
    if (!result.succeeded()) {
        QString message = QString::fromUtf8(result.error).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Aufruf fehlgeschlagen: ") + path;
        throw Failure(message);
    }
    return result.output;
}
