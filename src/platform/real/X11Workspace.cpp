#include "platform/real/X11Workspace.h"

#include "base/Queues.h"
#include "base/Subprocess.h"
#include "base/UniqueFd.h"
#include "platform/LookPass.h"
#include "platform/real/FileManager1.h"
#include "platform/real/IconTheme.h"
#include "platform/real/X11Connection.h"

#include <QCache>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
using Type = X11Connection::Type;

bool isAppWindow(const X11Connection::Client& client)
{
    return client.pid && (client.type == Type::Normal || client.type == Type::Dialog || client.type == Type::Utility);
}

bool alive(qint32 pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// At most this many described processes are held by a descriptor.
constexpr qsizetype maximumHeldProcesses = 128;

// The process a descriptor from pidfd_open holds has not ended.
bool stillRunning(int process)
{
    pollfd ended { process, POLLIN, 0 };
    return ::poll(&ended, 1, 0) == 0;
}

QString processName(qint32 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.read(256)).trimmed();
}

QString executablePath(qint32 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// When the process started (clock ticks after boot, /proc/PID/stat's 22nd
// field); 0 when it is gone.
quint64 startTime(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.read(4096);
    // The name in parentheses may hold spaces and parentheses of its own.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name: state is field 3, the start time field 22.
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

// The process's command line, as it was started.
QStringList commandLine(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& argument : file.read(1 << 16).split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Starts a program that outlives us and is never our child to reap: a first child
// forks the program and ends at once; the grandchild's process id comes back
// through a pipe, and so does the error of an exec that failed. Only
// async-signal-safe calls happen between fork and exec.
std::optional<qint32> spawnDetached(const QStringList& command, const QString& workingDirectory = {})
{
    if (command.isEmpty())
        return std::nullopt;
    QString program = command.first();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return std::nullopt;
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (qsizetype i = 1; i < command.size(); ++i)
        storage.push_back(command[i].toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray home = QFile::encodeName(QDir::homePath());
    const QByteArray folder = QFile::encodeName(workingDirectory);

    struct Message {
        int kind; // 1: the program's process id, 2: the errno of its exec
        qint32 value;
    };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd pidRead(fds[0]), pidWrite(fds[1]);
    const pid_t first = fork();
    if (first < 0)
        return std::nullopt;
    if (first == 0) {
        setsid();
        const pid_t second = fork();
        if (second == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            if (folder.isEmpty() || chdir(folder.constData()) != 0)
                if (chdir(home.constData()) != 0) { }
            // Handlers end with exec, but what we ignore (SIGPIPE) would be inherited.
            for (int sig = 1; sig < NSIG; ++sig)
                if (sig != SIGKILL && sig != SIGSTOP)
                    ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argv[0], argv.data(), environ);
            const Message failed { 2, errno };
            (void)!write(pidWrite.get(), &failed, sizeof failed);
            _exit(127);
        }
        const Message started { 1, qint32(second) };
        (void)!write(pidWrite.get(), &started, sizeof started);
        _exit(0);
    }
    pidWrite.reset();
    qint32 pid = -1;
    bool execFailed = false;
    Message message {};
    ssize_t n;
    while ((n = read(pidRead.get(), &message, sizeof message)) == sizeof message || (n < 0 && errno == EINTR)) {
        if (n < 0)
            continue;
        if (message.kind == 1)
            pid = message.value;
        else
            execFailed = true;
    }
    pidRead.reset();
    waitpid(first, nullptr, 0);
    if (execFailed || pid <= 0)
        return std::nullopt;
    return pid;
}

QString quoted(const QString& name)
{
    return QStringLiteral("„") + name + QStringLiteral("“");
}

// A themed icon by name, by the icon theme rules, without any toolkit state, so
// that it works on every thread. Scalable pictures are drawn at the size asked for.
QImage themedIcon(const QString& name, int size)
{
    const QString file = IconTheme::find(name, size);
    if (file.isEmpty())
        return {};
    QImageReader reader(file);
    if (file.endsWith(QLatin1String(".svg")))
        reader.setScaledSize(QSize(size, size));
    return reader.read();
}

// Themed icons by name and edge length, as they are handed out. Thousands of files
// share a handful of icon names (one per file type); finding a name tries many
// places in the icon themes' folders, then decodes and scales the picture, so every
// answer, "none" as well, is kept: at most 16 MiB of pictures, any thread.
class NamedIcons {
public:
    QImage find(const QString& name, int size)
    {
        const Key key { name, size };
        {
            std::lock_guard lock(mutex_);
            if (const QImage* known = kept_.object(key))
                return *known;
        }
        QImage image = themedIcon(name, size);
        if (!image.isNull() && image.width() != size)
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        std::lock_guard lock(mutex_);
        kept_.insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
        return image;
    }

private:
    struct Key {
        QString name;
        int size;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.name, key.size); }

    std::mutex mutex_;
    QCache<Key, QImage> kept_ { 16 * 1024 }; // KiB
};

QImage namedIcon(const QString& name, int size)
{
    static NamedIcons icons;
    return icons.find(name, size);
}
} // namespace

struct X11Workspace::Snapshot {
    xcb_window_t active = 0;
    std::vector<X11Connection::Client> clients; // application windows, front to back
};

X11Workspace::X11Workspace()
    : x_(X11Connection::shared())
{
    entries_.preload();
    // Notifications are read and emitted on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
        QPointer<X11Workspace> self(this);
        onMain([self] {
            if (!self)
                return;
            self->watch();
            // Qt knows the desktop's icon theme on the main thread only.
            IconTheme::userTheme();
        });
    }
}

X11Workspace::~X11Workspace()
{
    if (listening_)
        x_->unlisten(listening_);
}

X11Workspace::Snapshot X11Workspace::snapshot(bool frames)
{
    Snapshot s;
    if (!x_->ok())
        return s;
    const auto detail = frames ? X11Connection::Detail::Full : X11Connection::Detail::Owners;
    for (X11Connection::Client& client : x_->clients(detail, &s.active))
        if (isAppWindow(client))
            s.clients.push_back(std::move(client));
    return s;
}

X11Workspace::Snapshot X11Workspace::snapshotOf(qint32 pid)
{
    Snapshot s;
    if (!x_->ok())
        return s;
    std::vector<xcb_window_t> own;
    for (const X11Connection::Member& member : x_->members(&s.active))
        if (member.pid == pid)
            own.push_back(member.window);
    if (own.empty())
        return s;
    for (X11Connection::Client& client : x_->clientsOf(own, X11Connection::Detail::Owners))
        if (isAppWindow(client) && client.pid == pid)
            s.clients.push_back(std::move(client));
    return s;
}

RunningApp X11Workspace::describe(qint32 pid, const QString& wmClass, const QString& instance)
{
    {
        std::lock_guard lock(describedMutex_);
        const auto known = described_.constFind(pid);
        if (known != described_.cend() && known->process && known->wmClass == wmClass && known->instance == instance
            && stillRunning(known->process->get()))
            return known->app;
    }
    // A process id used again by a later process comes with another start time.
    const quint64 started = startTime(pid);
    {
        std::lock_guard lock(describedMutex_);
        const auto known = described_.constFind(pid);
        if (started && known != described_.cend() && !known->process && known->started == started
            && known->wmClass == wmClass && known->instance == instance)
            return known->app;
    }
    RunningApp app;
    app.pid = pid;
    // The kernel cuts a process's name to 15 characters; its program file's is whole.
    const QString executable = executablePath(pid);
    QString process = QFileInfo(executable).fileName();
    if (process.isEmpty())
        process = processName(pid);
    if (auto entry = entries_.match(wmClass, instance, executable, commandLine(pid))) {
        app.name = entry->name;
        app.bundleId = entry->id;
        app.bundlePath = entry->path;
    } else {
        app.name = !wmClass.isEmpty() ? wmClass : process;
        app.bundleId = instance;
        app.bundlePath = executablePath(pid);
    }
    if (started) {
        std::lock_guard lock(describedMutex_);
        if (described_.size() > 1024)
            described_.clear();
        // Descriptors are few: those of processes that ended go first, and past
        // the limit a process is known by its start time alone.
        qsizetype held = 0;
        for (auto it = described_.begin(); it != described_.end(); ++it)
            held += it->process ? 1 : 0;
        if (held >= maximumHeldProcesses) {
            described_.removeIf(
                [](const auto& entry) { return entry.value().process && !stillRunning(entry.value().process->get()); });
            held = 0;
            for (auto it = described_.begin(); it != described_.end(); ++it)
                held += it->process ? 1 : 0;
        }
        std::shared_ptr<UniqueFd> process;
        if (held < maximumHeldProcesses) {
            // The descriptor is of the process described only if it still started then.
            process = std::make_shared<UniqueFd>(int(::syscall(SYS_pidfd_open, pid, 0)));
            if (!process->valid() || startTime(pid) != started)
                process.reset();
        }
        described_.insert(pid, Described { started, std::move(process), wmClass, instance, app });
    }
    return app;
}

bool X11Workspace::hasTerminated(qint32 pid)
{
    return !alive(pid);
}

qint32 X11Workspace::ownPid() const
{
    return qint32(::getpid());
}

QList<RunningApp> X11Workspace::running()
{
    return applications(snapshot(), std::nullopt);
}

QList<RunningApp> X11Workspace::applications(const Snapshot& s, std::optional<qint32> only)
{
    QMap<qint32, RunningApp> apps;
    QMap<qint32, bool> allHidden;
    for (const auto& client : s.clients) {
        const qint32 pid = *client.pid;
        if (only && pid != *only)
            continue;
        if (!apps.contains(pid)) {
            apps.insert(pid, describe(pid, client.wmClass, client.instance));
            allHidden.insert(pid, true);
        }
        if (client.window == s.active)
            apps[pid].active = true;
        if (!client.hidden)
            allHidden[pid] = false;
    }
    for (auto it = apps.begin(); it != apps.end(); ++it)
        it->hidden = allHidden.value(it.key());
    // This program lives in the tray: its panels and settings window make it no
    // regular application (the process list, the window list and tiling leave it out).
    if (auto self = apps.find(ownPid()); self != apps.end())
        self->regular = false;
    if (!apps.contains(ownPid()) && (!only || *only == ownPid())) {
        RunningApp self;
        self.pid = ownPid();
        self.name = QCoreApplication::applicationName();
        self.bundleId = QStringLiteral("local.delvane");
        self.bundlePath = executablePath(self.pid);
        self.regular = false;
        apps.insert(self.pid, self);
    }
    // Process ids grow with the start time: their order stands for the launch order.
    return apps.values();
}

std::optional<RunningApp> X11Workspace::application(qint32 pid)
{
    if (!alive(pid))
        return std::nullopt;
    for (const RunningApp& app : applications(snapshotOf(pid), pid))
        if (app.pid == pid)
            return app;
    RunningApp app;
    app.pid = pid;
    app.name = processName(pid);
    app.bundlePath = executablePath(pid);
    app.regular = false;
    return app;
}

std::optional<RunningApp> X11Workspace::frontmost()
{
    if (!x_->ok())
        return std::nullopt;
    // Who owns the active window; then only that application's windows are read.
    xcb_window_t active = XCB_WINDOW_NONE;
    std::optional<qint32> owner;
    for (const X11Connection::Member& member : x_->members(&active))
        if (member.window == active && member.pid
            && (member.type == Type::Normal || member.type == Type::Dialog || member.type == Type::Utility))
            owner = member.pid;
    if (!owner)
        return std::nullopt;
    for (const RunningApp& app : applications(snapshotOf(*owner), *owner))
        if (app.active)
            return app;
    return std::nullopt;
}

std::optional<qint64> X11Workspace::focusedWindow()
{
    const xcb_window_t active = x_->activeWindow();
    if (active == XCB_WINDOW_NONE)
        return std::nullopt;
    return qint64(active);
}

QList<RunningAppWindows> X11Workspace::runningWithWindows()
{
    const Snapshot s = snapshot(true);
    QList<RunningApp> apps = applications(s, std::nullopt);
    QList<RunningAppWindows> result;
    for (const RunningApp& app : apps) {
        if (!app.regular)
            continue;
        RunningAppWindows entry { app, {} };
        for (const auto& client : s.clients)
            if (client.pid == app.pid && client.onCurrentDesktop)
                entry.windows.append({ quint32(client.window), client.title, client.frame, client.hidden });
        result.append(entry);
    }
    return result;
}

bool X11Workspace::activate(qint32 pid, int options)
{
    const Snapshot s = snapshotOf(pid);
    // A shown window first, then one minimised before; a window we have just
    // asked to minimise only when there is no other (the program is asked back
    // as a whole, as after it was hidden), the one asked last never before an
    // earlier one.
    const auto rank = [](const X11Connection::Client& client) { return client.iconifying ? 2 : client.hidden ? 1 : 0; };
    const auto askedLater = [this](const X11Connection::Client& a, const X11Connection::Client& b) {
        return x_->iconifyAsked(a.window).value_or(std::chrono::steady_clock::time_point {})
            > x_->iconifyAsked(b.window).value_or(std::chrono::steady_clock::time_point {});
    };
    const X11Connection::Client* target = nullptr;
    for (const auto& client : s.clients) {
        if (client.pid != pid)
            continue;
        if (!target || rank(client) < rank(*target)
            || (rank(client) == 2 && rank(*target) == 2 && askedLater(*target, client)))
            target = &client;
        if (rank(client) == 0)
            break;
    }
    if (!target)
        return false;
    if (options & AllWindows) {
        // Back to front, so the stacking among them stays.
        for (auto it = s.clients.rbegin(); it != s.clients.rend(); ++it)
            if (it->pid == pid && !it->hidden && it->window != target->window)
                x_->raise(it->window);
    }
    x_->activate(target->window);
    return true;
}

// X11 has no activation to hand over: the request of activate() is enough.
void X11Workspace::yieldActivation(qint32) { }

bool X11Workspace::hide(qint32 pid)
{
    QList<quint32> hidden;
    for (const auto& client : snapshotOf(pid).clients) {
        if (client.pid == pid && !client.hidden) {
            x_->iconify(client.window);
            hidden.append(client.window);
        }
    }
    {
        std::lock_guard lock(mutex_);
        hiddenByUs_[pid].append(hidden);
    }
    if (hidden.isEmpty())
        return false;
    QPointer<X11Workspace> self(this);
    onMain([self, pid] {
        if (self)
            Q_EMIT self->hidden(pid);
    });
    return true;
}

bool X11Workspace::unhide(qint32 pid)
{
    QList<quint32> windows;
    {
        std::lock_guard lock(mutex_);
        windows = hiddenByUs_.take(pid);
    }
    if (windows.isEmpty())
        return false;
    // Each window comes back in front of the others through an activation: back
    // to front keeps their stacking, and the application's front window ends up
    // active.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        x_->activate(*it);
    QPointer<X11Workspace> self(this);
    onMain([self, pid] {
        if (self)
            Q_EMIT self->unhidden(pid);
    });
    return true;
}

bool X11Workspace::terminate(qint32 pid)
{
    if (pid == ownPid() || !alive(pid))
        return false;
    return ::kill(pid, SIGTERM) == 0;
}

void X11Workspace::hideOthers()
{
    const Snapshot s = snapshot();
    qint32 front = 0;
    for (const auto& client : s.clients)
        if (client.window == s.active)
            front = *client.pid;
    QSet<qint32> others;
    for (const auto& client : s.clients)
        if (*client.pid != front && *client.pid != ownPid())
            others.insert(*client.pid);
    for (qint32 pid : others)
        hide(pid);
}

bool X11Workspace::openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    // The program the desktop names for the scheme gets the address as one
    // argument; without one, Qt's own way (the portal or xdg-open).
    if (const auto handler = entries_.handlerFor({ QStringLiteral("x-scheme-handler/") + scheme }))
        return bool(start(*handler, { url.toString(QUrl::FullyEncoded) }, false, nullptr));
    onMain([url] { QDesktopServices::openUrl(url); });
    return true;
}

Opened X11Workspace::openFile(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    if (!info.exists())
        return { quoted(name) + QStringLiteral(" wurde nicht gefunden.") };
    if (!info.isReadable())
        return { QStringLiteral("Keine Berechtigung, %1 zu öffnen.").arg(quoted(name)) };
    if (info.isFile() && path.endsWith(QLatin1String(".desktop")))
        if (auto entry = entries_.byPath(info.absoluteFilePath()))
            return start(*entry, {}, true, nullptr);

    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QStringList types { type.name() };
    types += type.allAncestors();
    if (info.isFile() && !types.contains(QLatin1String("application/octet-stream")))
        types.append(QStringLiteral("application/octet-stream"));
    const auto handler = entries_.handlerFor(types);
    if (!handler) {
        // A type without a name (an empty MIME database) is left out of the text.
        if (!type.isValid() || type.name().isEmpty())
            return { QStringLiteral("Für %1 ist kein Programm zum Öffnen eingerichtet.").arg(quoted(name)) };
        return {
            QStringLiteral("Für %1 (%2) ist kein Programm zum Öffnen eingerichtet.").arg(quoted(name), type.name())
        };
    }
    const Opened opened = start(*handler, { info.absoluteFilePath() }, false, nullptr);
    if (!opened)
        return { QStringLiteral("%1 ließ sich nicht starten, um %2 zu öffnen.")
                     .arg(quoted(handler->name.isEmpty() ? handler->id : handler->name), quoted(name)) };
    return opened;
}

Opened X11Workspace::start(
    const DesktopEntries::Entry& entry, const QStringList& arguments, bool activateRunning, qint32* pid)
{
    const QString name = quoted(entry.name.isEmpty() ? QFileInfo(entry.path).completeBaseName() : entry.name);
    if (activateRunning && arguments.isEmpty()) {
        for (const RunningApp& app : running()) {
            if (app.bundleId == entry.id && app.pid != ownPid()) {
                activate(app.pid);
                if (pid)
                    *pid = app.pid;
                return {};
            }
        }
    }
    QList<QStringList> commands = DesktopEntries::commands(entry, arguments);
    if (commands.isEmpty())
        return { name + QStringLiteral(" ist kein gültiger Programmeintrag.") };
    if (entry.terminal) {
        // Debian's name for the terminal the user chose; it runs what follows -e.
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty())
            return { name + QStringLiteral(" läuft in einem Terminal, und es ist keins eingerichtet.") };
        for (QStringList& command : commands)
            command = QStringList { terminal, QStringLiteral("-e") } + command;
    }
    std::optional<qint32> first;
    for (const QStringList& command : std::as_const(commands)) {
        const auto started = spawnDetached(command, entry.workingDirectory);
        if (!started)
            return { name + QStringLiteral(" ließ sich nicht starten.") };
        if (!first)
            first = started;
    }
    if (pid && first)
        *pid = *first;
    return {};
}

bool X11Workspace::openFiles(const QStringList& paths, const QString& appPath)
{
    if (appPath.isEmpty()) {
        bool all = !paths.isEmpty();
        for (const QString& path : paths)
            all = bool(openFile(path)) && all;
        return all;
    }
    return launch(appPath, paths).has_value();
}

bool X11Workspace::reveal(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    const QString folder = QFileInfo(paths.first()).absolutePath();
    // The file manager's standard interface selects the files; without one the
    // folder opens with the program for folders; without that, the user hears why.
    QPointer<X11Workspace> self(this);
    background([self, paths, folder] {
        if (!self || showInFileManager(paths))
            return;
        const Opened opened = self->openFile(folder);
        if (opened)
            return;
        onMain([self, problem = opened.problem] {
            if (self)
                Q_EMIT self->revealFailed(problem);
        });
    });
    return true;
}

std::optional<qint32> X11Workspace::launch(const QString& appPath, const QStringList& arguments)
{
    if (appPath.endsWith(QLatin1String(".desktop"))) {
        auto entry = entries_.byPath(appPath);
        qint32 pid = 0;
        if (!entry || !start(*entry, arguments, true, &pid) || pid <= 0)
            return std::nullopt;
        return pid;
    }
    const QFileInfo info(appPath);
    if (info.isFile() && info.isExecutable())
        return spawnDetached(QStringList { info.absoluteFilePath() } + arguments);
    return std::nullopt;
}

std::optional<qint32> X11Workspace::launchInstance(const QString& appPath)
{
    if (appPath.endsWith(QLatin1String(".desktop"))) {
        auto entry = entries_.byPath(appPath);
        qint32 pid = 0;
        if (!entry || !start(*entry, {}, false, &pid) || pid <= 0)
            return std::nullopt;
        return pid;
    }
    const QFileInfo info(appPath);
    if (info.isFile() && info.isExecutable())
        return spawnDetached(QStringList { info.absoluteFilePath() });
    return std::nullopt;
}

bool X11Workspace::runAction(const QString& appPath, const QString& action)
{
    if (!appPath.endsWith(QLatin1String(".desktop")))
        return false;
    auto entry = entries_.byPath(appPath);
    if (!entry || !entry->actions.contains(action))
        return false;
    // The action's own program line, started the way the entry's is.
    DesktopEntries::Entry actionEntry = *entry;
    actionEntry.exec = entry->actionExec.value(action);
    return bool(start(actionEntry, {}, false, nullptr));
}

std::optional<AppTraits> X11Workspace::traits(const QString& appPath)
{
    if (!appPath.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    auto entry = entries_.byPath(appPath);
    if (!entry)
        return std::nullopt;
    return AppTraits { entry->icon, entry->singleMainWindow, entry->actions };
}

QString X11Workspace::applicationPath(const QString& bundleId)
{
    if (auto entry = entries_.byId(bundleId))
        return entry->path;
    return {};
}

std::optional<TerminalApp> X11Workspace::terminal()
{
    if (const auto entry = entries_.terminal())
        return TerminalApp { entry->path, entry->id,
            entry->name.isEmpty() ? QFileInfo(entry->path).completeBaseName() : entry->name };
    // Debian's name for the terminal the system chose.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (program.isEmpty())
        return std::nullopt;
    const QString file = QFileInfo(program).canonicalFilePath();
    return TerminalApp { file, QString(), QFileInfo(file).fileName() };
}

QString X11Workspace::applicationName(const QString& appPath)
{
    if (appPath.endsWith(QLatin1String(".desktop")))
        if (auto entry = entries_.byPath(appPath); entry && !entry->name.isEmpty())
            return entry->name;
    return QFileInfo(appPath).completeBaseName();
}

QImage X11Workspace::icon(const QString& path, int pixelSize)
{
    if (pixelSize <= 0)
        return {};
    if (path.endsWith(QLatin1String(".desktop"))) {
        const auto entry = entries_.byPath(path);
        if (!entry)
            return {};
        // An application without an icon of its own shows the generic one, never a gap.
        QImage image = namedIcon(entry->icon, pixelSize);
        if (image.isNull())
            image = namedIcon(QStringLiteral("application-x-executable"), pixelSize);
        if (image.isNull())
            image = IconTheme::drawnApplicationIcon(pixelSize);
        return image;
    }
    const QFileInfo info(path);
    if (info.isDir())
        return namedIcon(QStringLiteral("folder"), pixelSize);
    if (!info.exists())
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    QImage image = namedIcon(type.iconName(), pixelSize);
    if (image.isNull())
        image = namedIcon(type.genericIconName(), pixelSize);
    return image;
}

void X11Workspace::notify(const QString& title, const QString& body)
{
    const QString program = QStringLiteral("/usr/bin/notify-send");
    if (!QFileInfo(program).isExecutable())
        return;
    background([program, title, body] {
        SubprocessOptions options;
        options.program = program;
        options.arguments = { QStringLiteral("--app-name=Delvane"), QStringLiteral("--"), title, body };
        options.timeoutSeconds = 5;
        options.input = SubprocessOptions::Stream::Null;
        try {
            Subprocess::run(options);
        } catch (...) {
        }
    });
}

std::pair<QSet<qint32>, qint32> X11Workspace::owners()
{
    QSet<qint32> pids;
    qint32 front = 0;
    // Only who owns the application windows: nothing else of them is read again.
    xcb_window_t active = XCB_WINDOW_NONE;
    for (const X11Connection::Member& member : x_->members(&active)) {
        if (!member.pid || (member.type != Type::Normal && member.type != Type::Dialog && member.type != Type::Utility))
            continue;
        pids.insert(*member.pid);
        if (member.window == active)
            front = *member.pid;
    }
    pids.insert(ownPid());
    return { pids, front };
}

void X11Workspace::watch()
{
    if (!x_->ok() || listening_)
        return;
    listening_ = x_->listen([this](const std::vector<xcb_generic_event_t>& events) { handleEvents(events); });
    if (!listening_)
        return;
    // Which processes have windows and which is in front: that is all a change is
    // told against, and it needs no application described (nor the desktop
    // entries read) on the main thread.
    const auto [pids, front] = owners();
    lastPids_ = pids;
    lastFront_ = front;
    lastDesktop_ = x_->currentDesktop();
}

void X11Workspace::handleEvents(const std::vector<xcb_generic_event_t>& events)
{
    bool active = false, clients = false, desktop = false;
    for (const xcb_generic_event_t& event : events) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(&event);
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == x_->root()) {
            auto& ewmh = x_->ewmh();
            active = active || property->atom == ewmh._NET_ACTIVE_WINDOW;
            // Only who has windows counts, not their stacking, which every raise changes.
            clients = clients || property->atom == ewmh._NET_CLIENT_LIST;
            desktop = desktop || property->atom == ewmh._NET_CURRENT_DESKTOP;
        }
    }
    // One look at the server for all that follows, the listeners' work included.
    const LookPass pass;
    if (clients || active) {
        const auto [pids, front] = owners();
        for (qint32 pid : pids - lastPids_)
            Q_EMIT launched(pid);
        for (qint32 pid : lastPids_ - pids)
            if (!alive(pid))
                Q_EMIT terminated(pid);
        lastPids_ = pids;
        if (front != lastFront_ && front != 0)
            Q_EMIT activated(front);
        lastFront_ = front;
    }
    // Window managers write the property again without a change (at start, when
    // desktops are added); only a different desktop is a switch.
    if (desktop) {
        const std::optional<quint32> current = x_->currentDesktop();
        if (current && lastDesktop_ && *current != *lastDesktop_)
            Q_EMIT activeSpaceChanged();
        if (current)
            lastDesktop_ = current;
    }
}
