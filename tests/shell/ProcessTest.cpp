// Delvane started as a program: a second start reopens the first one, and the
// termination signals take the regular way out.
#include "base/Subprocess.h"
#include "base/UniqueFd.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QString program()
{
    return QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
}

SubprocessOptions delvane(const TestEnv& env, QStringList arguments = {})
{
    SubprocessOptions options;
    options.program = program();
    options.arguments = std::move(arguments);
    options.environment = env.programEnvironment({ "DELVANE_PLATFORM=sim", "QT_QPA_PLATFORM=offscreen" });
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 30;
    return options;
}

QString socketOf(const TestEnv& env)
{
    return env.path(".run") + "/delvane-" + QString::number(getuid()) + ".sock";
}

bool waitForFile(const QString& path, double seconds)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (QFileInfo::exists(path))
            return true;
        QThread::msleep(20);
    }
    return false;
}
} // namespace

TEST(SingleInstance, SecondClaimAsksTheFirstToReopen)
{
    TestEnv env;
    SingleInstance first(env.path(".run"));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary);
    struct stat info { };
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopen, [&] { ++reopened; });
    // The second claim waits for the first one's answer, which the event loop gives.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(env.path(".run"));
        return other.claim();
    });
    ASSERT_TRUE(waitUntil([&] { return second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(second.get(), SingleInstance::Claim::Secondary);
    EXPECT_TRUE(waitUntil([&] { return reopened == 1; }));
}

TEST(SingleInstance, StaleSocketOfADeadInstanceIsReplaced)
{
    TestEnv env;
    // A crashed instance leaves its socket file behind; its lock went with it.
    const QByteArray path = (env.path(".run") + "/delvane-" + QString::number(getuid()) + ".sock").toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

    SingleInstance fresh(env.path(".run"));
    EXPECT_EQ(fresh.claim(), SingleInstance::Claim::Primary);
}

TEST(SingleInstance, UnrelatedRequestsAreIgnored)
{
    TestEnv env;
    SingleInstance first(env.path(".run"));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopen, [&] { ++reopened; });
    auto client = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = first.socketPath().toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        const QByteArray junk(200, 'x');
        [[maybe_unused]] ssize_t n = ::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL);
        ::close(fd);
        return true;
    });
    ASSERT_TRUE(client.get());
    for (int i = 0; i < 10; ++i)
        drainEvents();
    EXPECT_EQ(reopened, 0);
}

namespace {
// A client connection to `path`, not blocking; empty when the listener's queue is full.
UniqueFd connectTo(const QString& path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return {};
    return fd;
}

// Opens `count` connections that never say anything, letting `pump` run whenever
// the listener's queue is full. Gives up after 20 s.
std::vector<UniqueFd> idleConnections(const QString& path, int count, const std::function<void()>& pump)
{
    std::vector<UniqueFd> open;
    QElapsedTimer timer;
    timer.start();
    while (int(open.size()) < count && timer.elapsed() < 20000) {
        if (UniqueFd fd = connectTo(path))
            open.push_back(std::move(fd));
        else
            pump();
    }
    return open;
}

// Sends "reopen" on a fresh connection and answers what came back within 20 s.
QByteArray reopenAnswer(const QString& path, const std::function<void()>& pump)
{
    UniqueFd fd;
    QElapsedTimer timer;
    timer.start();
    while (!fd && timer.elapsed() < 20000) {
        fd = connectTo(path);
        if (!fd)
            pump();
    }
    if (!fd || ::send(fd.get(), "reopen\n", 7, MSG_NOSIGNAL) != 7)
        return {};
    char answer[8];
    while (timer.elapsed() < 20000) {
        pump();
        const ssize_t n = ::recv(fd.get(), answer, sizeof answer, 0);
        if (n >= 0)
            return QByteArray(answer, int(n));
    }
    return {};
}

// Whether the other end has closed the connection (or it broke).
bool closedByPeer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

long processorTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}
} // namespace

TEST(SingleInstance, IdleConnectionsAreCappedAndTimedOut)
{
    TestEnv env;
    SingleInstance first(env.path(".run"));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopen, [&] { ++reopened; });

    std::vector<UniqueFd> idle = idleConnections(first.socketPath(), 600, [] { drainEvents(); });
    ASSERT_EQ(idle.size(), 600u);
    drainEvents();
    EXPECT_LE(first.openConnections(), SingleInstance::maxPeers);
    EXPECT_EQ(reopenAnswer(first.socketPath(), [] { drainEvents(); }), QByteArray("ok\n"));
    EXPECT_TRUE(waitUntil([&] { return reopened == 1; }));

    // Those still held are let go after their time.
    EXPECT_TRUE(waitUntil([&] { return first.openConnections() == 0; }, 5));
    EXPECT_TRUE(closedByPeer(idle.back().get()));
}

TEST(SingleInstance, ForeignFolderInTheTemporaryFolderIsPassedOver)
{
    const QString uid = QString::number(getuid());
    struct Case {
        const char* name;
        std::function<void(const TestEnv&, const QString& taken)> prepare;
        bool passedOver = true;
    } cases[] = {
        { "a folder of another user",
            [](const TestEnv&, const QString& taken) {
                QDir().mkpath(taken);
                ::chmod(taken.toLocal8Bit().constData(), 0777);
                ASSERT_EQ(::chown(taken.toLocal8Bit().constData(), 4242, 4242), 0);
            } },
        { "a link to a folder of ours",
            [](const TestEnv& env, const QString& taken) {
                QDir().mkpath(env.path("elsewhere"));
                ASSERT_TRUE(QFile::link(env.path("elsewhere"), taken));
            } },
        { "a file of another user",
            [](const TestEnv& env, const QString& taken) {
                env.write("tmp/" + QFileInfo(taken).fileName(), "");
                ASSERT_EQ(::chown(taken.toLocal8Bit().constData(), 4242, 4242), 0);
            } },
        // Where the lock used to be: now beside our own folder, and of no concern.
        { "the old lock file of another user",
            [uid](const TestEnv& env, const QString&) {
                env.write("tmp/delvane-" + uid + ".lock", "");
                ASSERT_EQ(::chown(env.path("tmp/delvane-" + uid + ".lock").toLocal8Bit().constData(), 4242, 4242), 0);
            },
            false },
    };
    for (const Case& c : cases) {
        TestEnv env;
        QDir().mkpath(env.path("tmp"));
        ::chmod(env.path("tmp").toLocal8Bit().constData(), 01777);
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", env.path("tmp").toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
        const QString taken = env.path("tmp/delvane-" + uid);
        c.prepare(env, taken);

        SingleInstance first;
        EXPECT_EQ(first.claim(), SingleInstance::Claim::Primary) << c.name;
        EXPECT_NE(first.lockPath().startsWith(QFileInfo(taken).canonicalFilePath() + "/"), c.passedOver) << c.name;
        struct stat info { };
        ASSERT_EQ(::lstat(QFileInfo(first.lockPath()).absolutePath().toLocal8Bit().constData(), &info), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
        EXPECT_EQ(info.st_uid, getuid()) << c.name;
        auto second = std::async(std::launch::async, [] { return SingleInstance().claim(); });
        ASSERT_TRUE(
            waitUntil([&] { return second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(second.get(), SingleInstance::Claim::Secondary) << c.name;

        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    }
}

TEST(TerminationSignals, EachSignalArrivesOnTheMainThread)
{
    TerminationSignals termination;
    QList<int> received;
    QObject::connect(&termination, &TerminationSignals::received, [&](int number) {
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
        received.append(number);
    });
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int> { SIGHUP, SIGTERM, SIGINT }));
}

class ProgramSignal : public ::testing::TestWithParam<int> { };

TEST_P(ProgramSignal, EndsThroughTheShutdownOrder)
{
    TestEnv env;
    Subprocess running(delvane(env));
    running.start();
    ASSERT_TRUE(waitForFile(socketOf(env), 15)) << "Delvane did not come up";
    // Wherever the launch is when the signal arrives.
    running.kill(GetParam());
    const SubprocessResult result = running.wait();
    // A normal exit, not death by the signal: the shutdown order ran.
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(socketOf(env)));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(Program, SecondStartReopensAndEnds)
{
    TestEnv env;
    Subprocess first(delvane(env));
    first.start();
    ASSERT_TRUE(waitForFile(socketOf(env), 15));
    const SubprocessResult second = Subprocess::run(delvane(env));
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 0);
    // The first one still runs.
    EXPECT_TRUE(QFileInfo::exists(socketOf(env)));
    first.kill(SIGTERM);
    EXPECT_EQ(first.wait().exitCode, 0);
}

// Two sessions of one home folder, each with a runtime folder of its own: the
// second start still finds the first and ends.
TEST(Program, ASecondSessionOnTheSameHomeReopensTheFirst)
{
    TestEnv env;
    Subprocess first(delvane(env));
    first.start();
    ASSERT_TRUE(waitForFile(socketOf(env), 15));
    SubprocessOptions other = delvane(env);
    other.environment->removeIf([](const QString& entry) { return entry.startsWith("XDG_RUNTIME_DIR="); });
    QDir().mkpath(env.path(".run2"));
    ::chmod(QFile::encodeName(env.path(".run2")).constData(), 0700);
    other.environment->append("XDG_RUNTIME_DIR=" + env.path(".run2"));
    const SubprocessResult second = Subprocess::run(other);
    EXPECT_FALSE(second.timedOut) << "the second start kept running";
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(env.path(".run2/delvane-" + QString::number(getuid()) + ".sock")))
        << "the second start listened as an instance of its own";
    EXPECT_TRUE(QFileInfo::exists(socketOf(env)));
    first.kill(SIGTERM);
    EXPECT_EQ(first.wait().exitCode, 0);
}

TEST(Program, WmOnlyCountsAsTheFirstArgument)
{
    TestEnv env;
    // "--wm" later on is just another flag: the self-checks run and pass.
    const SubprocessResult later = Subprocess::run(delvane(env, { "--unit-test", "--wm" }));
    EXPECT_TRUE(later.exited);
    EXPECT_EQ(later.exitCode, 0);
    // First, it hands everything to the tiling client, which accepts no "--unit-test"
    // and finds no running instance: never the self-checks' success.
    const SubprocessResult first = Subprocess::run(delvane(env, { "--wm", "--unit-test" }));
    EXPECT_TRUE(first.exited);
    EXPECT_NE(first.exitCode, 0);
}

// The program the user starts answers "--wm" without the application, and hands
// every other start on to the application beside it, in the same process.
TEST(Program, TheTilingClientNeedsNothingOfTheApplication)
{
    TestEnv env;
    const QString alone = env.path("alone");
    ASSERT_TRUE(QDir().mkpath(alone));
    ASSERT_TRUE(QFile::copy(program(), alone + "/Delvane"));

    SubprocessOptions help = delvane(env, { "--wm", "help" });
    help.program = alone + "/Delvane";
    const SubprocessResult listed = Subprocess::run(help);
    EXPECT_TRUE(listed.succeeded()) << listed.error.constData();
    EXPECT_TRUE(listed.output.startsWith("balance-sizes\n")) << listed.output.constData();
    EXPECT_EQ(listed.output.count('\n'), 89);

    SubprocessOptions status = delvane(env, { "--wm", "status" });
    status.program = alone + "/Delvane";
    const SubprocessResult unanswered = Subprocess::run(status);
    EXPECT_TRUE(unanswered.exited);
    EXPECT_EQ(unanswered.exitCode, 1);

    // Without the application beside it, any other start says so.
    SubprocessOptions start = delvane(env, { "--unit-test" });
    start.program = alone + "/Delvane";
    const SubprocessResult refused = Subprocess::run(start);
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.exitCode, 127);
    EXPECT_TRUE(refused.error.contains("Delvane kann nicht gestartet werden")) << refused.error.constData();
}

// The launcher loads nothing but the C and C++ runtime: the dynamic loader lists
// what it would map (LD_TRACE_LOADED_OBJECTS, as ldd asks it) without running it.
TEST(Program, TheLauncherLoadsNoQt)
{
    TestEnv env;
    SubprocessOptions trace = delvane(env, { "--wm", "help" });
    trace.environment->append(QStringLiteral("LD_TRACE_LOADED_OBJECTS=1"));
    const SubprocessResult listed = Subprocess::run(trace);
    ASSERT_TRUE(listed.succeeded()) << listed.error.constData();
    EXPECT_TRUE(listed.output.contains("libc.so")) << listed.output.constData();
    EXPECT_FALSE(listed.output.contains("libQt")) << listed.output.constData();
    EXPECT_FALSE(listed.output.contains("libicu")) << listed.output.constData();
}

TEST(Program, AStartKeepsItsProcessAndName)
{
    TestEnv env;
    // The application runs in the process the caller started (its signals and
    // exit status are the caller's), and tools that list processes see "Delvane".
    Subprocess running(delvane(env));
    running.start();
    ASSERT_TRUE(waitForFile(socketOf(env), 15)) << "Delvane did not come up";
    QFile comm(QStringLiteral("/proc/%1/comm").arg(running.pid()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(comm.readAll().trimmed(), "Delvane");
    EXPECT_TRUE(
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(running.pid())).canonicalFilePath().endsWith("/DelvaneApp"));
    running.kill(SIGTERM);
    EXPECT_EQ(running.wait().exitCode, 0);
}

TEST(Program, UnknownArgumentsAreNoReasonToRefuse)
{
    TestEnv env;
    // Flags of no one, a Qt-style option and a "--": the self-checks still run.
    const SubprocessResult result
        = Subprocess::run(delvane(env, { "--no-such-flag", "-x", "--", "--unit-test", "stray" }));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_FALSE(result.output.contains("Test fehlgeschlagen"));
}

TEST(Program, UnitTestModeRunsTheChecksAndEnds)
{
    TestEnv env;
    const SubprocessResult result = Subprocess::run(delvane(env, { "--unit-test" }));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(socketOf(env)));
}

// Connections that never say anything, more than the program has descriptors
// for: it neither spins nor stops answering.
TEST(Program, FloodOfIdleConnectionsLeavesItAnsweringAReopen)
{
    TestEnv env;
    Subprocess first(delvane(env));
    first.start();
    ASSERT_TRUE(waitForFile(socketOf(env), 15));
    QThread::msleep(300);
    // Fewer descriptors than the usual 1024, so that the flood would use them up.
    const rlimit files { 200, 200 };
    ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, &files, nullptr), 0);

    std::vector<UniqueFd> idle = idleConnections(socketOf(env), 600, [] { QThread::msleep(5); });
    EXPECT_EQ(idle.size(), 600u);
    const long before = processorTicks(first.pid());
    QThread::msleep(1000);
    const long used = processorTicks(first.pid()) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "busy while the connections wait";
    EXPECT_EQ(reopenAnswer(socketOf(env), [] { QThread::msleep(5); }), QByteArray("ok\n"));

    first.kill(SIGTERM);
    EXPECT_EQ(first.wait().exitCode, 0);
}

// Without a runtime folder, another user's folder where ours would be in the
// temporary folder does not let a second instance start.
TEST(Program, ForeignFolderAllowsNoSecondInstance)
{
    TestEnv env;
    QDir().mkpath(env.path("tmp/delvane-" + QString::number(getuid())));
    ::chmod(env.path("tmp").toLocal8Bit().constData(), 01777);
    ASSERT_EQ(::chown(env.path("tmp/delvane-" + QString::number(getuid())).toLocal8Bit().constData(), 4242, 4242), 0);
    auto options = [&] {
        SubprocessOptions o = delvane(env);
        o.environment->removeIf([](const QString& entry) { return entry.startsWith("XDG_RUNTIME_DIR="); });
        o.environment->append("TMPDIR=" + env.path("tmp"));
        return o;
    };
    const QString socket = env.path(".cache/Delvane/delvane-" + QString::number(getuid()) + ".sock");
    Subprocess first(options());
    first.start();
    ASSERT_TRUE(waitForFile(socket, 15));
    const SubprocessResult second = Subprocess::run(options());
    EXPECT_FALSE(second.timedOut) << "the second start kept running";
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(socket));
    first.kill(SIGTERM);
    EXPECT_EQ(first.wait().exitCode, 0);
}
