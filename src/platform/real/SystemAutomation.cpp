#include "platform/real/SystemAutomation.h"

#include "base/Execute.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"

#include <QFileInfo>

SystemAutomation::SystemAutomation(QString program)
    : program_(std::move(program))
{
}

QByteArray SystemAutomation::osascript(const QStringList& arguments, double timeLimit)
{
    if (timeLimit <= 0)
        return execute(program_, arguments);
    // As execute() does it, with the time limit: the script host and whatever it
    // started are killed together when it runs out.
    if (const QString problem = homeProblem(); !problem.isEmpty())
        throw Failure(problem);
    SubprocessOptions options;
    options.program = program_;
    options.arguments = arguments;
    options.workingDirectory = home();
    options.environment = childEnvironment();
    options.newProcessGroup = true;
    options.timeoutSeconds = timeLimit;
    options.errorLimit = 4 << 20;
    const SubprocessResult result = Subprocess::run(std::move(options));
    if (result.timedOut)
        throw Failure(QStringLiteral("Zeitüberschreitung: ") + program_);
    if (!result.succeeded()) {
        QString message = QString::fromUtf8(result.error).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Aufruf fehlgeschlagen: ") + program_;
        throw Failure(message);
    }
    return result.output;
}

bool SystemAutomation::available() const
{
    return QFileInfo(program_).isExecutable();
}
