/*
 * Checks a request to run the fan tool for a user, copies the tool into a private folder, compares
 * the copy's digest and runs that copy with an environment built from scratch. runHelper() takes
 * these steps in order and returns the first refusal, or else the child's status. The Copy object
 * has to outlive the run, because its destructor deletes the file and folder. The child's process
 * ID is shared with the signal handler, which passes stop signals on.
 */
#include "fans/Helper.h"

#include "fans/FanTool.h"
#include "fans/Sha256.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fanshelper {

namespace {

// 67,108,864 bytes, applied to the reported size and again while reading.
constexpr off_t largestTool = off_t(64) << 20;

// The child while it runs; the signal handler hands stop signals on to it.
volatile std::sig_atomic_t running = 0;

extern "C" void forward(int signal)
{
    // Zero means there is no child. The test matters because kill with 0 would signal the helper's
    // whole process group.
    if (running > 0)
        kill(pid_t(running), signal);
}

// The whole text has to fit the type: "501" gives 501, while empty text, "12a", " 12" and an
// overflow give none. For an unsigned type "-1" gives none too.
template <class Number> std::optional<Number> decimal(const std::string& text)
{
    Number value {};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Appends up to the end of the file. The limit is tested after each block, so a file that grows
// after its size was checked is still refused.
bool readAll(int fd, std::string& data)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data.append(buffer, std::size_t(got));
        if (off_t(data.size()) > largestTool)
            return false;
    }
}

// A write may take only part of the data, so the loop goes on from there. A result of 0 counts as
// failure, which keeps it from spinning.
bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

// The regular file's bytes (of at most 64 MiB), read through the descriptor that
// was checked, so a file swapped in meanwhile is not what is read.
bool readTool(const std::string& path, std::string& data)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the type check below then refuses both.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat file { };
    const bool ok = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size <= largestTool && readAll(fd, data);
    ::close(fd);
    return ok;
}

// Empty on failure, which copyAndCheck cannot take for a match, as it demands 64 characters.
std::string digestOf(const std::string& path)
{
    std::string data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    const bool read = readAll(fd, data);
    ::close(fd);
    if (!read)
        return {};
    Sha256 hash;
    hash.add(data.data(), data.size());
    return hash.hex();
}

} // namespace

// Returns 0 for a request that may run. The tool's "test" command is not among those accepted.
int checkRequest(const std::vector<std::string>& arguments, const Caller& caller)
{
    if (arguments.size() == 1 && arguments[0] == "auto")
        return 0;
    if (arguments.size() != 3 || (arguments[0] != "10" && arguments[0] != "30" && arguments[0] != "60"))
        return badRequest;
    if (!fantool::heartbeatPathValid(arguments[1]))
        return badRequest;
    const std::optional<pid_t> pid = decimal<pid_t>(arguments[2]);
    // The process named in the request has to be the helper's own parent, so a boost cannot be
    // tied to some other process.
    if (!pid || *pid < 2 || *pid != caller.parent)
        return badCaller;
    struct stat heartbeat { };
    // The heartbeat has to belong to the requesting user and be a regular file itself, not a link
    // to one.
    if (lstat(arguments[1].c_str(), &heartbeat) != 0 || !S_ISREG(heartbeat.st_mode) || heartbeat.st_uid != caller.uid)
        return badCaller;
    return 0;
}

// The file goes first, because rmdir removes only empty folders. Each path is stored once it
// exists, so an early failure removes just what was made.
Copy::~Copy()
{
    if (!file_.empty())
        ::unlink(file_.c_str());
    if (!folder_.empty())
        ::rmdir(folder_.c_str());
}

int copyAndCheck(const std::string& tool, const std::string& base, const std::string& digest, Copy& copy)
{
    if (tool.empty() || tool[0] != '/')
        return badRequest;
    struct stat place { };
    // The base has to be a real folder of the effective user that neither group nor others can
    // write to: 0755 passes, 0775 does not.
    if (lstat(base.c_str(), &place) != 0 || !S_ISDIR(place.st_mode) || place.st_uid != geteuid()
        || (place.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return failed;
    std::string data;
    if (!readTool(tool, data))
        return unchecked;

    const mode_t mask = umask(077);
    std::string folder = base + "/delvane-fans.XXXXXXXX";
    // mkdtemp replaces the X characters in the string itself, so folder holds the real name
    // afterwards.
    const bool made = mkdtemp(folder.data()) != nullptr;
    umask(mask);
    if (!made)
        return failed;
    copy.folder_ = folder;
    const std::string file = folder + "/fans";
    // O_EXCL makes the open fail if anything already has that name.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return failed;
    copy.file_ = file;
    const bool written = writeAll(fd, data) && fchmod(fd, 0700) == 0 && fsync(fd) == 0;
    // The close stands first so that it happens after a failed write too. It also has to come
    // before the run: Linux refuses to execute a file that is still open for writing.
    if (::close(fd) != 0 || !written)
        return failed;
    // What runs is the copy that was checked: nobody but root can reach it.
    return digestOf(file) == digest && digest.size() == 64 ? 0 : unchecked;
}

// The argument and environment arrays point into the local strings, which therefore stay unchanged
// until execve has used them.
int runCopy(const Copy& copy, const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    std::string program = copy.file();
    argv.push_back(program.data());
    std::vector<std::string> words = arguments;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    struct sigaction onward { };
    onward.sa_handler = forward;
    sigemptyset(&onward.sa_mask);
    for (int signal : { SIGTERM, SIGHUP, SIGINT })
        sigaction(signal, &onward, nullptr);

    const pid_t child = fork();
    if (child < 0)
        return failed;
    if (child == 0) {
        // Until execve a stop signal would still land in forward(), where running is 0 in the
        // child, and be lost.
        struct sigaction plain { };
        plain.sa_handler = SIG_DFL;
        for (int signal : { SIGTERM, SIGHUP, SIGINT })
            sigaction(signal, &plain, nullptr);
        // Closes everything from descriptor 3 upwards, so the tool inherits just the three
        // standard streams.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        execve(argv[0], argv.data(), envp.data());
        // Reached when execve fails. _exit runs no destructors, so the child does not delete the
        // copy its parent still owns.
        _exit(failed);
    }
    running = child;
    int status = 0;
    pid_t done;
    // A forwarded signal interrupts the wait, and the helper then goes on waiting for the child to
    // finish.
    do
        done = waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    // Once the child is reaped its ID can be given to another process, so later signals are no
    // longer passed on.
    running = 0;
    if (done < 0)
        return failed;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by a signal is reported the way shells do it: signal 15 gives 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : failed;
}

std::vector<std::string> toolEnvironment()
{
    std::vector<std::string> environment { "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
    const char* platform = std::getenv("DELVANE_PLATFORM");
    // The two extra variables pass through only when the platform is exactly "sim"; otherwise the
    // tool sees nothing but the fixed PATH.
    if (platform && std::string(platform) == "sim") {
        environment.push_back("DELVANE_PLATFORM=sim");
        if (const char* table = std::getenv("DELVANE_SMC_TABLE"))
            environment.push_back(std::string("DELVANE_SMC_TABLE=") + table);
    }
    return environment;
}

int runHelper(const std::vector<std::string>& arguments, const std::string& digest, const std::string& base)
{
    // The first argument is the tool's path and the rest is the request, so at least two are
    // needed.
    if (arguments.size() < 2)
        return badRequest;
    // Only pkexec names the user it runs the helper for.
    const char* user = std::getenv("PKEXEC_UID");
    const std::optional<uid_t> uid = user ? decimal<uid_t>(user) : std::nullopt;
    if (!uid)
        return badCaller;
    const std::vector<std::string> request(arguments.begin() + 1, arguments.end());
    if (const int refused = checkRequest(request, Caller { *uid, getppid() }))
        return refused;
    // Declared before the copying, so its destructor cleans up on a refusal as well as after the
    // run.
    Copy copy;
    if (const int refused = copyAndCheck(arguments[0], base, digest, copy))
        return refused;
    return runCopy(copy, request, toolEnvironment());
}

} // namespace fanshelper
