// The command port on a live session, driven by the real client: the Delvane
// program started with "--wm" (no display, no application), and raw sockets for
// what that client never sends. The peer checks are tested across users with a
// child process that takes another user id (when the tests run as root).
#include "SessionFixture.h"

#include "base/Subprocess.h"
#include "support/RecordingShell.h"
#include "tiling/TilingIPC.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray noInstance = "Fensterverwaltung starten und lokale CLI unter /wm aktivieren.\n";
constexpr uid_t nobody = 65534;

// Runs `work` on another thread while this one keeps serving the port.
template <class Work> auto whileServing(Work work) -> decltype(work())
{
    auto future = std::async(std::launch::async, std::move(work));
    waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30);
    return future.get();
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(std::min<int>(bytes.size(), sizeof(address.sun_path) - 1)));
    return address;
}

// One message to the port and what comes back: none when it closes without a reply.
std::optional<QByteArray> rawRequest(const QString& path, const QByteArray& message)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(path);
    timeval wait { 3, 0 };
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return std::nullopt;
    if (::send(fd.get(), message.constData(), size_t(message.size()), MSG_NOSIGNAL) != ssize_t(message.size()))
        return std::nullopt;
    char buffer[512];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
    if (n <= 0)
        return std::nullopt;
    return QByteArray(buffer, int(n));
}

class PortTest : public SessionFixture {
protected:
    PortTest() { TilingPrefs::tilingCLI.set(true); }

    QList<SimWindow> live(int count = 3)
    {
        app(501, QStringLiteral("com.example.Editor"));
        const QList<SimWindow> made = windows(501, count);
        startTiling();
        return made;
    }
    QString portPath() const { return env.path(".run/") + TilingIPC::name(); }

    // "Delvane --wm …" as a user would run it: no display, nothing but its home
    // and its runtime folder.
    SubprocessResult wm(const QStringList& words)
    {
        const SubprocessOptions options = wmOptions(words);
        return whileServing([options] { return Subprocess::run(options); });
    }
    SubprocessOptions wmOptions(const QStringList& words) const
    {
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
        options.arguments = QStringList { QStringLiteral("--wm") } + words;
        options.environment = env.programEnvironment();
        options.input = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 20;
        return options;
    }

    RecordingShell shell;
    InstalledShell installed { shell };
};

// Every file under the home folder with its size.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.filePath() + " " + QString::number(it.fileInfo().size()));
    }
    files.sort();
    return files;
}

TEST_F(PortTest, HelpListsTheAcceptedCommandsSorted)
{
    const QStringList before = filesUnder(env.home());
    for (const QStringList& words : { QStringList {}, QStringList { "help" } }) {
        const SubprocessResult result = wm(words);
        EXPECT_TRUE(result.succeeded()) << result.error.toStdString();
        const QStringList lines = QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 89);
        QStringList sorted = lines;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(lines, sorted);
        EXPECT_TRUE(lines.contains("status") && lines.contains("stop"));
        EXPECT_TRUE(lines.contains("switch-workspace back-and-forth") && lines.contains("scratchpad assign 10"));
        for (const char* excluded : { "toggle-quake-terminal", "open-menu-anywhere", "open-command-palette commands",
                 "open-settings", "toggle-system-stats", "toggle-shortcut-pause" })
            EXPECT_FALSE(lines.contains(excluded)) << excluded;
    }
    // The client started nothing of the application: it left no file behind.
    EXPECT_EQ(filesUnder(env.home()), before);
}

TEST_F(PortTest, UnknownCommandsNeverReachThePort)
{
    // Something listens where the port would be; it must hear nothing.
    UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = addressOf(portPath());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    for (const QStringList& words :
        { QStringList { "open-settings" }, QStringList { "switch-workspace", "11" }, QStringList { "Status" } }) {
        const SubprocessResult result = wm(words);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 2) << words.join(" ").toStdString();
        EXPECT_EQ(result.output, "Unbekannter Befehl. Siehe --wm help.\n");
    }
    EXPECT_LT(::accept(listener.get(), nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(PortTest, WithoutAPortTheClientSaysHowToGetOne)
{
    SubprocessResult result = wm({ "status" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, noInstance);
    // Live, but with the port switched off.
    TilingPrefs::tilingCLI.set(false);
    live();
    EXPECT_FALSE(session->ipc.isOpen());
    result = wm({ "status" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, noInstance);
}

TEST_F(PortTest, ALiveSessionQueuesCommandsAndTellsItsStatus)
{
    live();
    SubprocessResult result = wm({ "status" });
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "screen=1 workspace=1 windows=3 layout=columns\n");

    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(portPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The words are joined into the command; it runs after the answer.
    result = wm({ "move-to-workspace", "2" });
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "queued\n");
    settle();
    EXPECT_EQ(session->desk().index, 1);
    result = wm({ "set-workspace-layout dwindle" });
    EXPECT_EQ(result.output, "queued\n");
    settle();
    EXPECT_EQ(wm({ "status" }).output, "screen=1 workspace=2 windows=1 layout=split\n");

    // "stop" goes the same way, and the port goes with the session.
    EXPECT_EQ(wm({ "stop" }).output, "queued\n");
    settle();
    EXPECT_FALSE(session->live());
    EXPECT_FALSE(QFile::exists(portPath()));
    EXPECT_EQ(wm({ "status" }).exitCode, 1);
}

// A burst of callers, far more than the port's queue holds, while the main thread
// is busy for longer than a caller waits to be let in (as a long placement pass
// or a stalled X server keeps it): each still gets its answer.
TEST_F(PortTest, ABurstOfCallersAllGetTheirAnswer)
{
    live();
    constexpr int callers = 200;
    const SubprocessOptions options = wmOptions({ "status" });
    QTimer::singleShot(0, [] { QThread::msleep(1500); });
    const std::vector<SubprocessResult> results = whileServing([&options] {
        std::vector<std::unique_ptr<Subprocess>> burst;
        for (int i = 0; i < callers; ++i) {
            burst.push_back(std::make_unique<Subprocess>(options));
            burst.back()->start();
        }
        std::vector<SubprocessResult> all;
        for (const std::unique_ptr<Subprocess>& caller : burst)
            all.push_back(caller->wait());
        return all;
    });
    int answered = 0;
    QByteArray other;
    for (const SubprocessResult& result : results) {
        if (result.succeeded() && result.output == "screen=1 workspace=1 windows=3 layout=columns\n")
            ++answered;
        else
            other = result.output;
    }
    EXPECT_EQ(answered, callers) << "another answer: " << other.toStdString();
}

// Callers that have connected but not yet sent are kept, however many: the ones
// beyond what the port lets wait wait in its queue, and none is let go unheard.
TEST_F(PortTest, CallersSlowToSendAreAllHeard)
{
    live();
    const QString path = portPath();
    const int answered = whileServing([path] {
        std::vector<UniqueFd> callers;
        for (int i = 0; i < 20; ++i) {
            UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
            const sockaddr_un address = addressOf(path);
            timeval wait { 3, 0 };
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                return -1;
            callers.push_back(std::move(fd));
        }
        // Every one connected before the first sends; then one after the other.
        QThread::msleep(100);
        int replies = 0;
        for (const UniqueFd& fd : callers) {
            ::send(fd.get(), "status", 6, MSG_NOSIGNAL);
            char buffer[256];
            if (::recv(fd.get(), buffer, sizeof(buffer), 0) > 0)
                ++replies;
        }
        return replies;
    });
    EXPECT_EQ(answered, 20);
}

TEST_F(PortTest, WithTheTilingPlugInOffEveryCommandIsInactive)
{
    live();
    tilingPlugin(false);
    for (const char* command : { "status", "switch-workspace 2", "stop" }) {
        const SubprocessResult result = wm({ QString::fromLatin1(command) });
        EXPECT_TRUE(result.succeeded());
        EXPECT_EQ(result.output, "inactive\n") << command;
    }
    settle();
    EXPECT_TRUE(session->live());
    EXPECT_EQ(session->desk().index, 0);
}

TEST_F(PortTest, RequestsThatAreNoCommandGetNoReplyAndChangeNothing)
{
    live();
    const TilingDesktop before = session->desk();
    const QString path = portPath();
    QByteArray tooLong = "switch-workspace 2";
    tooLong.append(QByteArray(TilingIPC::maxMessage + 1 - tooLong.size(), ' '));
    ASSERT_EQ(tooLong.size(), 129);
    const QByteArray rejected[] = {
        tooLong,
        QByteArray(1000, 'a'),
        QByteArray(128, 'a'), // short enough, but no command
        "status\n",
        QByteArray("status\0", 7),
        "\xff\xfe status",
        "open-settings", // a command of the table, but not of the port
        "",
    };
    for (const QByteArray& message : rejected)
        EXPECT_EQ(whileServing([&] { return rawRequest(path, message); }), std::nullopt) << message.toStdString();
    settle();
    EXPECT_EQ(session->desk(), before);
    // The port still answers.
    EXPECT_EQ(whileServing([&] { return rawRequest(path, "status"); }),
        QByteArray("screen=1 workspace=1 windows=3 layout=columns"));
}

TEST_F(PortTest, AQueuedCommandOfAnEarlierRunIsDropped)
{
    live();
    EXPECT_EQ(session->ipc.handler(QStringLiteral("switch-workspace 2")), "queued");
    session->stop(false);
    startTiling();
    EXPECT_EQ(session->desk().index, 0);
}

TEST_F(PortTest, AStaleSocketIsReplacedAndARunningPortIsNot)
{
    // A socket left behind by a run that was killed.
    {
        UniqueFd left(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        const sockaddr_un address = addressOf(portPath());
        ASSERT_EQ(::bind(left.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_TRUE(QFile::exists(portPath()));
    live();
    EXPECT_TRUE(session->ipc.isOpen());
    EXPECT_TRUE(session->message().isEmpty());
    EXPECT_EQ(wm({ "status" }).exitCode, 0);

    // A second instance of the same user finds the name taken.
    TilingIPC second;
    EXPECT_FALSE(second.open(TilingIPC::name()));
    EXPECT_EQ(wm({ "status" }).output, "screen=1 workspace=1 windows=3 layout=columns\n");
    second.close();
    EXPECT_TRUE(QFile::exists(portPath())) << "closing a port that never opened removes nothing";
}

TEST_F(PortTest, APortThatCannotOpenLeavesTilingRunningAndSaysSo)
{
    // Not a socket: never removed, never used.
    env.write(".run/" + TilingIPC::name(), "Notizen");
    live();
    EXPECT_TRUE(session->live());
    EXPECT_FALSE(session->ipc.isOpen());
    EXPECT_EQ(session->message(), "Lokale CLI konnte nicht gestartet werden.");
    QFile file(portPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Notizen");
}

TEST_F(PortTest, ARuntimeFolderOthersCanEnterIsRefused)
{
    const QByteArray folder = QFile::encodeName(env.path(".run"));
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_EQ(TilingIPC::path(TilingIPC::name()), std::nullopt);
    TilingIPC port;
    EXPECT_FALSE(port.open(TilingIPC::name()));
    EXPECT_FALSE(QFile::exists(portPath()));
    ::chmod(folder.constData(), 0700);
    EXPECT_TRUE(port.open(TilingIPC::name()));
    ASSERT_EQ(::chmod(folder.constData(), 0711), 0);
    EXPECT_EQ(TilingIPC::send(QStringLiteral("status"), TilingIPC::name()), std::nullopt)
        << "the client refuses the folder as well";
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(whileServing([] { return TilingIPC::send(QStringLiteral("status"), TilingIPC::name()); }),
        QStringLiteral("inactive"));
}

// The launcher and the application each work out the runtime folder for
// themselves; without $XDG_RUNTIME_DIR they must still name the same one: theirs
// in the temporary folder, or the one in the home folder when that name in the
// temporary folder is taken.
TEST_F(PortTest, WithoutARuntimeFolderGivenBothEndsMeet)
{
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString uid = QString::number(::getuid());
    struct Case {
        const char* name;
        QString temp;
        QString home; // as the launcher is given it
        QString port; // where the port must be
    };
    QDir().mkpath(env.path("tmp1"));
    env.write("tmp2/delvane-" + uid, "");
    const Case cases[] = {
        { "the temporary folder", env.path("tmp1"), env.home(), env.path("tmp1/delvane-") + uid },
        { "the name taken, the home folder written loosely", env.path("tmp2"), env.home() + "//./",
            env.path(".cache/Delvane") },
    };
    for (const Case& c : cases) {
        qputenv("TMPDIR", QFile::encodeName(c.temp));
        TilingIPC port;
        ASSERT_TRUE(port.open(TilingIPC::name())) << c.name;
        EXPECT_TRUE(QFileInfo(c.port + "/" + TilingIPC::name()).exists()) << c.name;
        SubprocessOptions options = wmOptions({ "status" });
        options.environment = env.programEnvironment({ "TMPDIR=" + c.temp, "HOME=" + c.home });
        const SubprocessResult result = whileServing([options] { return Subprocess::run(options); });
        EXPECT_EQ(result.output, "inactive\n") << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
    }
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

// What a port answers reaches standard output as it came when it is UTF-8 (a
// byte order mark is no part of it); anything else counts as no reply.
TEST_F(PortTest, TheClientPrintsOnlyAReplyThatIsText)
{
    const struct {
        QByteArray reply;
        QByteArray output;
        int status;
    } cases[] = {
        { "queued", "queued\n", 0 }, { "Grüße \xF0\x9D\x84\x9E", "Grüße \xF0\x9D\x84\x9E\n", 0 },
        { "\xEF\xBB\xBFqueued", "queued\n", 0 }, { "\xC0\xAF", noInstance, 1 }, // an overlong "/"
        { "\xED\xA0\x80", noInstance, 1 }, // a surrogate
        { "\xF4\x90\x80\x80", noInstance, 1 }, // beyond U+10FFFF
        { "queued\xE2\x82", noInstance, 1 }, // cut short
        { QByteArray(1025, 'a'), noInstance, 1 }, // longer than any reply of the port
    };
    for (const auto& c : cases) {
        UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        const sockaddr_un address = addressOf(portPath());
        ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(listener.get(), 4), 0);
        const QByteArray reply = c.reply;
        const int fd = listener.get();
        std::thread port([fd, reply] {
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll(&waiting, 1, 30000) != 1)
                return;
            UniqueFd peer(::accept(fd, nullptr, nullptr));
            char buffer[256];
            if (::recv(peer.get(), buffer, sizeof(buffer), 0) > 0)
                ::send(peer.get(), reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        });
        const SubprocessResult result = Subprocess::run(wmOptions({ "status" }));
        port.join();
        EXPECT_EQ(result.output, c.output) << c.reply.toHex().constData();
        EXPECT_EQ(result.exitCode, c.status) << c.reply.toHex().constData();
        ::unlink(QFile::encodeName(portPath()).constData());
    }
}

// Across users: a forked child takes another effective user id (which is what
// the peer credentials carry) and keeps file access as root (fsuid 0), so the
// socket's own permissions do not stop it before the check does.
class OtherUserTest : public PortTest {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "needs root to take another user id";
    }
    static bool becomeOther(uid_t uid)
    {
        if (::setresuid(0, uid, 0) != 0)
            return false;
        ::setfsuid(0);
        return ::geteuid() == uid && ::setfsuid(uid_t(-1)) == 0;
    }
    // Waits for the child while the port is served; its exit status.
    static int reap(pid_t child)
    {
        int status = -1;
        waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(OtherUserTest, TheServerDoesNotAnswerAnotherUser)
{
    live();
    const sockaddr_un address = addressOf(portPath());
    auto ask = [&address](uid_t uid) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here on: the parent has threads.
            if (uid != 0 && !becomeOther(uid))
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            timeval wait { 3, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                ::_exit(2);
            // The server may have closed the refused connection already.
            if (::send(fd, "switch-workspace 2", 18, MSG_NOSIGNAL) != 18)
                ::_exit(4);
            char buffer[64];
            ::_exit(::recv(fd, buffer, sizeof(buffer), 0) > 0 ? 0 : 1);
        }
        return reap(child);
    };
    const int other = ask(nobody);
    EXPECT_TRUE(other == 1 || other == 4) << "connected, but no reply or closed: " << other;
    settle();
    EXPECT_EQ(session->desk().index, 0);
    // The same child as root is answered: the refusal was the user's.
    EXPECT_EQ(ask(0), 0);
    settle();
    EXPECT_EQ(session->desk().index, 1);
}

TEST_F(OtherUserTest, TheClientDoesNotTalkToAnotherUsersPort)
{
    auto serve = [this](uid_t uid) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const sockaddr_un address = addressOf(portPath());
        const pid_t child = ::fork();
        if (child == 0) {
            if (uid != 0 && !becomeOther(uid))
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
                ::_exit(2);
            [[maybe_unused]] ssize_t written = ::write(ready[1], "1", 1);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                char buffer[200];
                if (peer >= 0 && ::recv(peer, buffer, sizeof(buffer), 0) > 0)
                    ::send(peer, "queued", 6, MSG_NOSIGNAL);
                ::close(peer);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const std::optional<QString> answer = TilingIPC::send(QStringLiteral("status"), TilingIPC::name());
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::unlink(QFile::encodeName(portPath()).constData());
        return answer;
    };
    EXPECT_EQ(serve(nobody), std::nullopt);
    EXPECT_EQ(serve(0), QStringLiteral("queued"));
}

} // namespace
