// Delvane started as a program: a second start reopens the first one, and the
// termination signals take the regular way out.
#include "base/Subprocess.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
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
    options.environment = QStringList {
        "HOME=" + env.home(),
        "XDG_RUNTIME_DIR=" + env.path(".run"),
        "XDG_CONFIG_HOME=" + env.path(".config"),
        "XDG_DATA_HOME=" + env.path(".local/share"),
        "DELVANE_PLATFORM=sim",
        "QT_QPA_PLATFORM=offscreen",
        "PATH=/usr/bin:/bin",
    };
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
    // Give the launch a moment to finish before the signal arrives.
    QThread::msleep(300);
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
