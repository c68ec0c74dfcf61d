#include "platform/sim/SimAdministrator.h"

#include "base/Execute.h"
#include "base/Queues.h"
#include "base/Subprocess.h"

bool SimAdministrator::available()
{
    std::lock_guard lock(mutex_);
    return available_;
}

AdminRun SimAdministrator::runFanTool(const QString& tool, const QStringList& arguments, double seconds)
{
    {
        std::lock_guard lock(mutex_);
        runs_.append(arguments);
        if (!available_)
            return {};
        if (!answers_.isEmpty())
            return answers_.takeFirst();
    }
    SubprocessOptions options;
    options.program = tool;
    options.arguments = arguments;
    QStringList environment = childEnvironment();
    environment.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("DELVANE_PLATFORM=")); });
    environment << QStringLiteral("DELVANE_PLATFORM=sim");
    options.environment = environment;
    options.input = SubprocessOptions::Stream::Null;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = seconds;
    AdminRun run;
    try {
        BlockingWait waiting;
        const SubprocessResult result = Subprocess::run(options);
        run.output = result.output;
        run.outcome = result.exited && !result.timedOut ? AdminRun::Outcome::Finished : AdminRun::Outcome::Refused;
        run.status = result.exitCode;
    } catch (const std::exception&) {
        run.outcome = AdminRun::Outcome::Unavailable;
    }
    return run;
}

void SimAdministrator::setAvailable(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
}

void SimAdministrator::answer(AdminRun run)
{
    std::lock_guard lock(mutex_);
    answers_.append(std::move(run));
}

QList<QStringList> SimAdministrator::runs() const
{
    std::lock_guard lock(mutex_);
    return runs_;
}
