/*
 * Runs a tool as root by starting pkexec with the helper and waiting for it, then translates the
 * way it ended into an outcome. The helper is checked again before each run, and a run that never
 * started returns the untouched default result.
 */
#include "platform/real/PolkitAdministrator.h"

#include "base/Queues.h"
#include "base/Subprocess.h"

#include <sys/stat.h>
#include <unistd.h>

PolkitAdministrator::PolkitAdministrator(QString pkexec, QString helper, bool helperOwnedByRoot)
    : pkexec_(std::move(pkexec))
    , helper_(std::move(helper))
    , rootOwned_(helperOwnedByRoot)
{
}

// pkexec runs only what nobody but root can change.
bool PolkitAdministrator::available()
{
    struct stat helper { };
    // Mode 0755 passes, 0775 does not. stat follows symbolic links, so the target's mode and owner
    // count; the owner is checked only when rootOwned_ is set.
    if (::stat(helper_.toLocal8Bit().constData(), &helper) != 0 || !S_ISREG(helper.st_mode)
        || (helper.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (rootOwned_ && helper.st_uid != 0))
        return false;
    return ::access(pkexec_.toLocal8Bit().constData(), X_OK) == 0;
}

AdminRun PolkitAdministrator::runFanTool(const QString& tool, const QStringList& arguments, double seconds)
{
    AdminRun run;
    if (!available())
        return run;
    SubprocessOptions options;
    options.program = pkexec_;
    options.arguments = QStringList { helper_, tool } + arguments;
    options.input = SubprocessOptions::Stream::Null;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = seconds;
    options.outputLimit = 1 << 20;
    SubprocessResult result;
    try {
        BlockingWait waiting;
        result = Subprocess::run(options);
    } catch (const std::exception&) {
        return run;
    }
    run.output = result.output;
    // Without a normal exit there is no usable exit code, so status keeps its default; output
    // collected so far is still returned.
    if (!result.exited || result.timedOut) {
        run.outcome = AdminRun::Outcome::Refused;
        return run;
    }
    run.status = result.exitCode;
    run.outcome = result.exitCode == 126 ? AdminRun::Outcome::Cancelled
        : result.exitCode == 127         ? AdminRun::Outcome::Refused
                                         : AdminRun::Outcome::Finished;
    return run;
}
