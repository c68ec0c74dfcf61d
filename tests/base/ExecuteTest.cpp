#include "base/Execute.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {
QString failureOf(const QString& path, const QStringList& args, const std::optional<QByteArray>& input = std::nullopt)
{
    try {
        execute(path, args, input);
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}
} // namespace

TEST(Execute, FailureTexts)
{
    TestEnv env;
    struct Case {
        const char* script;
        QString expected;
    } cases[] = {
        // Only the line of text survives: blanks and line breaks at both ends go.
        { "printf '  eine Zeile\\n' >&2; exit 1", QStringLiteral("eine Zeile") },
        // Nothing but line breaks: the generic text with the program's path.
        { "printf '\\n\\n\\r\\n' >&2; exit 2", QStringLiteral("Aufruf fehlgeschlagen: /bin/sh") },
        { "exit 3", QStringLiteral("Aufruf fehlgeschlagen: /bin/sh") },
        // Invalid UTF-8 still gives a message, with replacement characters.
        { "printf 'kaputt \\377\\376' >&2; exit 1", QStringLiteral("kaputt \uFFFD\uFFFD") },
        // Death by a signal counts as a failure too.
        { "echo weg >&2; kill -9 $$", QStringLiteral("weg") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf("/bin/sh", { "-c", c.script }), c.expected) << c.script;
}

TEST(Execute, OutputOfAFailedRunIsDroppedAndSuccessfulErrorTextIgnored)
{
    TestEnv env;
    EXPECT_EQ(failureOf("/bin/sh", { "-c", "echo out; echo err >&2; exit 1" }), "err");
    EXPECT_EQ(execute("/bin/sh", { "-c", "echo out; echo err >&2" }), QByteArray("out\n"));
    EXPECT_TRUE(execute("/bin/true", {}).isEmpty());
}

TEST(Execute, LaunchErrorsStayApartFromFailure)
{
    TestEnv env;
    env.write("not-executable", "#!/bin/sh\n");
    for (const QString& path : { QStringLiteral("/nonexistent/tool"), env.path("not-executable") }) {
        try {
            execute(path, {});
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const LaunchError& error) {
            EXPECT_FALSE(error.description().isEmpty());
        } catch (const Failure&) {
            ADD_FAILURE() << "a launch error must not be a Failure";
        }
    }
}

TEST(Execute, OneMebibyteRoundTripThroughCat)
{
    TestEnv env;
    QByteArray input(1 << 20, '\0');
    for (int i = 0; i < input.size(); ++i)
        input[i] = char((unsigned(i) * 7919u) & 0xffu);
    EXPECT_EQ(execute("/bin/cat", {}, input), input);
}

TEST(Execute, ChildThatAnswersBeforeReadingDoesNotDeadlock)
{
    TestEnv env;
    // Writes 1 MiB before it reads anything: with input written first and output read
    // afterwards both pipes would fill up.
    QByteArray input(1 << 20, 'x');
    const QByteArray out = execute("/bin/sh", { "-c", "head -c 1048576 /dev/zero; cat >/dev/null" }, input);
    EXPECT_EQ(out.size(), 1 << 20);
}

TEST(Execute, ChildThatIgnoresItsInput)
{
    TestEnv env;
    QByteArray input(4 << 20, 'y');
    EXPECT_EQ(execute("/bin/echo", { "fertig" }, input), QByteArray("fertig\n"));
    // Exits at once with a failure: the broken pipe is no crash, the status decides.
    EXPECT_EQ(failureOf("/bin/sh", { "-c", "echo nein >&2; exit 4" }, input), "nein");
}

TEST(Execute, WithoutInputStandardInputIsEmpty)
{
    TestEnv env;
    EXPECT_TRUE(execute("/bin/cat", {}).isEmpty());
}

TEST(Execute, WorkingDirectoryIsHomeAndSearchPathStartsWithLocalBin)
{
    TestEnv env;
    const QString previous = QDir::currentPath();
    QDir::setCurrent("/");
    EXPECT_EQ(execute("/bin/pwd", {}).trimmed(), env.home().toLocal8Bit());
    QDir::setCurrent(previous);

    // A bare "ls" resolves to the user's own ~/.local/bin/ls first.
    env.write(".local/bin/ls", "#!/bin/sh\necho eigenes-ls\n", true);
    qputenv("PATH", "/usr/bin:/bin");
    EXPECT_EQ(execute("/bin/sh", { "-c", "ls" }), QByteArray("eigenes-ls\n"));
}

TEST(Execute, WaitsForABackgroundProcessHoldingTheOutput)
{
    TestEnv env;
    QElapsedTimer timer;
    timer.start();
    const QByteArray out = execute("/bin/sh", { "-c", "(sleep 0.3; echo spät) & echo früh" });
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_EQ(out, QByteArray("früh\nspät\n"));
}

TEST(Subprocess, TimeoutKillsTheGroupAndOutputLimitStopsReading)
{
    SubprocessOptions slow;
    slow.program = "/bin/sh";
    slow.arguments = { "-c", "sleep 30 & sleep 30" };
    slow.newProcessGroup = true;
    slow.timeoutSeconds = 0.2;
    QElapsedTimer timer;
    timer.start();
    SubprocessResult result = Subprocess::run(slow);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_LT(timer.elapsed(), 20000); // the background sleep held no pipe open after the group kill

    SubprocessOptions chatty;
    chatty.program = "/bin/sh";
    chatty.arguments = { "-c", "yes" };
    chatty.outputLimit = 1000;
    chatty.killOnOutputLimit = true;
    result = Subprocess::run(chatty);
    EXPECT_TRUE(result.outputLimitHit);
    EXPECT_EQ(result.output.size(), 1000);
    EXPECT_TRUE(result.killed);
}

TEST(Subprocess, ChildrenStartWithDefaultSignalsAndNoneBlocked)
{
    TestEnv env;
    // We ignore SIGPIPE ourselves; "yes" must still die of the closed pipe.
    SubprocessOptions pipeline;
    pipeline.program = "/bin/bash";
    pipeline.arguments = { "-c", "yes | head -n1 >/dev/null; exit ${PIPESTATUS[0]}" };
    pipeline.timeoutSeconds = 20;
    SubprocessResult result = Subprocess::run(pipeline);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 141);

    // Whatever this thread ignores or blocks, the child neither ignores nor blocks anything.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const auto oldHup = ::signal(SIGHUP, SIG_IGN);
    const auto oldTtou = ::signal(SIGTTOU, SIG_IGN);
    SubprocessOptions status;
    status.program = "/bin/cat";
    status.arguments = { "/proc/self/status" };
    result = Subprocess::run(status);
    ::signal(SIGHUP, oldHup);
    ::signal(SIGTTOU, oldTtou);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(result.succeeded());
    EXPECT_TRUE(result.output.contains("\nSigBlk:\t0000000000000000\n")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("\nSigIgn:\t0000000000000000\n")) << result.output.toStdString();
}

TEST(Subprocess, GrandchildHoldingTheOutputDoesNotStretchTheTimeout)
{
    struct Case {
        const char* script;
        bool group;
        bool childEndsAtOnce;
    } cases[] = {
        { "sleep 60 & sleep 60", false, false }, // no group: only the child can be killed
        { "setsid sleep 60 & sleep 60", true, false }, // a grandchild that left the group
        { "sleep 60 & echo früh", false, true }, // the child is gone, its grandchild holds on
    };
    for (const Case& c : cases) {
        SubprocessOptions options;
        options.program = "/bin/sh";
        options.arguments = { "-c", c.script };
        options.newProcessGroup = c.group;
        options.timeoutSeconds = 1;
        QElapsedTimer timer;
        timer.start();
        const SubprocessResult result = Subprocess::run(options);
        EXPECT_LT(timer.elapsed(), 30000) << c.script; // not the grandchild's minute
        EXPECT_TRUE(result.timedOut) << c.script;
        if (c.childEndsAtOnce) {
            EXPECT_TRUE(result.succeeded()) << c.script;
            EXPECT_EQ(result.output, QByteArray("früh\n"));
        } else {
            EXPECT_EQ(result.signal, SIGKILL) << c.script;
        }
    }
}

// A call that may end once its child has: what the child wrote is read, a
// process it left behind holding the pipes is not waited for.
TEST(Subprocess, AfterTheChildsExitOnlyTheGraceIsWaitedFor)
{
    TestEnv env;
    SubprocessOptions options;
    options.program = "/bin/sh";
    options.arguments = { "-c", "echo '{\"terminals\":[]}'; echo fertig >&2; (exec sleep 60) & exit 0" };
    options.newProcessGroup = true;
    options.timeoutSeconds = 10;
    options.exitGrace = 0.2;
    // What the child leaves behind is ended with its group after each run.
    const auto run = [](const SubprocessOptions& settings) {
        Subprocess process(settings);
        process.start();
        const SubprocessResult result = process.wait();
        ::kill(-process.pid(), SIGKILL);
        return result;
    };
    const SubprocessResult result = run(options);
    EXPECT_FALSE(result.timedOut) << "the call was held until its limit";
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.pipesLeftOpen);
    EXPECT_EQ(result.output, QByteArray("{\"terminals\":[]}\n"));
    EXPECT_EQ(result.error, QByteArray("fertig\n"));

    // Without a grace the pipes are waited for (execute's contract), up to the limit.
    options.exitGrace = -1;
    options.timeoutSeconds = 0.5;
    const SubprocessResult held = run(options);
    EXPECT_TRUE(held.timedOut);
    EXPECT_EQ(held.output, QByteArray("{\"terminals\":[]}\n"));
}

// The limit counts from the start, not from the moment the caller begins to wait.
TEST(Subprocess, TheLimitCountsFromTheStart)
{
    TestEnv env;
    const QString marker = env.path("closed");
    SubprocessOptions options;
    options.program = "/bin/sh";
    options.arguments = { "-c", "exec >&- 2>&-; sleep 1.5; : > \"$1\"; exec sleep 60", "sh", marker };
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 2;
    Subprocess process(options);
    QElapsedTimer timer;
    timer.start();
    process.start();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }, 10));
    const SubprocessResult result = process.wait();
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(timer.elapsed(), 3000) << "the limit started again in wait()";
}

// A working folder that cannot be entered is named, not taken for a missing program.
TEST(Subprocess, AWorkingFolderThatCannotBeEnteredIsNamed)
{
    TestEnv env;
    env.write("plain", "x");
    QDir().mkpath(env.path("shut"));
    QFile::setPermissions(env.path("shut"), QFileDevice::ReadOwner);
    struct Case {
        QString folder;
        QString program;
        QString expected;
    } cases[] = {
        { env.path("gone"), "/bin/pwd", "Der Arbeitsordner " + env.path("gone") + " fehlt." },
        { env.path("plain"), "/bin/pwd", "Der Arbeitsordner " + env.path("plain") + " ist kein Ordner." },
        { env.path("shut"), "/bin/pwd", "Der Arbeitsordner " + env.path("shut") + " ist nicht zugänglich." },
        // The program is missing, the folder is fine: the program is named.
        { env.home(), env.path("no-such-tool"), env.path("no-such-tool") + ": No such file or directory" },
    };
    for (const Case& c : cases) {
        if (c.folder.endsWith("/shut") && ::geteuid() == 0)
            continue; // root enters any folder
        SubprocessOptions options;
        options.program = c.program;
        options.workingDirectory = c.folder;
        try {
            Subprocess::run(options);
            ADD_FAILURE() << "started in " << c.folder.toStdString();
        } catch (const LaunchError& error) {
            EXPECT_EQ(error.description(), c.expected);
        }
    }
    QFile::setPermissions(env.path("shut"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Execute, MissingHomeFolderIsNamed)
{
    TestEnv env;
    setHome(env.path("gone"));
    EXPECT_EQ(failureOf("/bin/true", {}), "Der persönliche Ordner " + env.path("gone") + " fehlt.");
    env.write("plain", "x");
    setHome(env.path("plain"));
    EXPECT_EQ(failureOf("/bin/true", {}), "Der persönliche Ordner " + env.path("plain") + " ist kein Ordner.");
}

// Children that never end block the background work that waits for them, never
// the rest: a trivial job posted after them still runs.
TEST(Execute, HangingChildrenLeaveTheBackgroundQueueFree)
{
    TestEnv env;
    const int hanging = std::max(15, QThreadPool::globalInstance()->maxThreadCount());
    const QString pids = env.path("pids");
    QDir().mkpath(pids);
    std::atomic<int> ended { 0 };
    for (int i = 0; i < hanging; ++i)
        background([&ended, pids] {
            try {
                execute("/bin/sh", { "-c", "echo $$ > \"$1/$$\"; exec sleep 600", "sh", pids });
            } catch (const std::exception&) {
            }
            ++ended;
        });
    std::atomic<bool> ran { false };
    background([&ran] { ran = true; });

    EXPECT_TRUE(waitUntil([&] { return ran.load(); }, 10)) << "the trivial job did not start";
    EXPECT_EQ(ended.load(), 0) << "it ran while the children hang";
    EXPECT_TRUE(waitUntil([&] { return QDir(pids).entryList(QDir::Files).size() == hanging; }, 10))
        << "not every child started";
    for (const QString& pid : QDir(pids).entryList(QDir::Files))
        ::kill(pid.toInt(), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return ended.load() == hanging; }, 20));
    QThreadPool::globalInstance()->waitForDone();
}

// The peak is the child's own: neither what this program held when it started the
// child (the system's figure for a reaped child carries that) nor less than the
// child itself took.
TEST(Execute, PeakMemoryIsTheChildsOwn)
{
    {
        // This program reaches well over a quarter gibibyte first.
        std::vector<char> large(std::size_t(320) << 20);
        volatile char* touched = large.data();
        for (std::size_t i = 0; i < large.size(); i += 4096)
            touched[i] = 1;
    }
    struct Case {
        const char* name;
        const char* script;
        qint64 atLeastMiB, belowMiB;
    };
    const Case cases[] = {
        { "a small shell that waits", "sleep 0.3", 0, 64 },
        { "a shell that holds 80 MB for a moment", "x=$(head -c 80000000 /dev/zero | tr '\\0' a); sleep 0.3", 75, 250 },
    };
    for (const Case& c : cases) {
        SubprocessOptions options;
        options.program = QStringLiteral("/bin/sh");
        options.arguments = { QStringLiteral("-c"), QString::fromLatin1(c.script) };
        options.input = SubprocessOptions::Stream::Null;
        options.watchMemory = true;
        const SubprocessResult result = Subprocess::run(options);
        ASSERT_TRUE(result.succeeded()) << c.name;
        EXPECT_GT(result.peakMemoryKiB, c.atLeastMiB << 10) << c.name;
        EXPECT_LT(result.peakMemoryKiB, c.belowMiB << 10) << c.name;
    }
}
