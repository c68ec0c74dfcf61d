#include "platform/sim/SimWorkspace.h"

#include "platform/WindowServer.h"

#include <QFileInfo>

#include <unistd.h>

SimWorkspace::SimWorkspace() = default;

void SimWorkspace::record(const QString& line)
{
    calls_.append(line);
}

qint32 SimWorkspace::ownPid() const
{
    return qint32(::getpid());
}

std::optional<RunningApp> SimWorkspace::frontmost()
{
    std::lock_guard lock(mutex_);
    for (const RunningApp& app : apps_)
        if (app.active)
            return app;
    return std::nullopt;
}

QList<RunningApp> SimWorkspace::running()
{
    std::lock_guard lock(mutex_);
    return apps_;
}

std::optional<RunningApp> SimWorkspace::application(qint32 pid)
{
    std::lock_guard lock(mutex_);
    for (const RunningApp& app : apps_)
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

// Without a window source of its own, the windows come from the window server:
// the ordinary on-screen windows of each application.
QList<AppWindow> SimWorkspace::windowsOf(qint32 pid)
{
    std::function<QList<AppWindow>(qint32)> source;
    {
        std::lock_guard lock(mutex_);
        source = windowsOf_;
    }
    if (source)
        return source(pid);
    QList<AppWindow> windows;
    const auto list = windowServer().windowList(WindowServer::OnScreenOnly | WindowServer::ExcludeDesktopElements);
    for (const QVariantMap& window : list.value_or(QList<QVariantMap>())) {
        if (window.value(WindowKey::ownerPid).toInt() != pid || window.value(WindowKey::layer).toInt() != 0)
            continue;
        const auto rect = rectFromBounds(window.value(WindowKey::bounds));
        windows.append({ window.value(WindowKey::number).toUInt(), window.value(WindowKey::name).toString(),
            rect.value_or(QRectF()).toRect(), false });
    }
    return windows;
}

QList<RunningAppWindows> SimWorkspace::runningWithWindows()
{
    QList<RunningAppWindows> result;
    for (const RunningApp& app : running()) {
        if (!app.regular)
            continue;
        result.append({ app, windowsOf(app.pid) });
    }
    return result;
}

void SimWorkspace::setActive(qint32 pid)
{
    for (RunningApp& app : apps_)
        app.active = app.pid == pid;
}

bool SimWorkspace::activate(qint32 pid, int options)
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("activate %1 %2").arg(pid).arg(options));
        for (const RunningApp& app : apps_)
            found = found || app.pid == pid;
        if (found) {
            setActive(pid);
            for (RunningApp& app : apps_)
                if (app.pid == pid)
                    app.hidden = false;
        }
    }
    if (found)
        Q_EMIT activated(pid);
    return found;
}

void SimWorkspace::yieldActivation(qint32 pid)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("yieldActivation %1").arg(pid));
}

bool SimWorkspace::hide(qint32 pid)
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("hide %1").arg(pid));
        for (RunningApp& app : apps_) {
            if (app.pid == pid) {
                app.hidden = true;
                app.active = false;
                found = true;
            }
        }
    }
    if (found)
        Q_EMIT hidden(pid);
    return found;
}

bool SimWorkspace::unhide(qint32 pid)
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("unhide %1").arg(pid));
        for (RunningApp& app : apps_) {
            if (app.pid == pid) {
                app.hidden = false;
                found = true;
            }
        }
    }
    if (found)
        Q_EMIT unhidden(pid);
    return found;
}

bool SimWorkspace::terminate(qint32 pid)
{
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("terminate %1").arg(pid));
    }
    if (!application(pid))
        return false;
    quitApp(pid);
    return true;
}

void SimWorkspace::hideOthers()
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("hideOthers"));
    for (RunningApp& app : apps_)
        if (!app.active && app.pid != ownPid())
            app.hidden = true;
}

bool SimWorkspace::openUrl(const QUrl& url)
{
    std::lock_guard lock(mutex_);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        record(QStringLiteral("refuseURL ") + url.toString());
        return false;
    }
    record(QStringLiteral("openURL ") + url.toString());
    return !failOpen_;
}

Opened SimWorkspace::openFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("openFile ") + path);
    if (failOpen_)
        return { QStringLiteral("„%1“ lässt sich nicht öffnen.").arg(QFileInfo(path).fileName()) };
    return {};
}

bool SimWorkspace::openFiles(const QStringList& paths, const QString& appPath)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("openFiles ") + appPath + QLatin1Char(' ') + paths.join(QLatin1Char(' ')));
    return !failOpen_;
}

bool SimWorkspace::reveal(const QStringList& paths)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("reveal ") + paths.join(QLatin1Char(' ')));
    return !paths.isEmpty();
}

std::optional<qint32> SimWorkspace::launch(const QString& appPath, const QStringList& arguments)
{
    RunningApp started;
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("launch ")
            + (arguments.isEmpty() ? appPath : appPath + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))));
        if (failOpen_)
            return std::nullopt;
        for (const RunningApp& app : apps_)
            if (!appPath.isEmpty() && app.bundlePath == appPath)
                started = app;
        if (started.pid == 0) {
            started.pid = nextPid_++;
            started.bundlePath = appPath;
            started.bundleId = installed_.key(appPath);
            started.name = names_.value(appPath, QFileInfo(appPath).completeBaseName());
        }
    }
    if (!application(started.pid))
        addApp(started);
    activate(started.pid);
    {
        std::lock_guard lock(mutex_);
        calls_.removeLast(); // the activation belongs to the launch
    }
    return started.pid;
}

std::optional<qint32> SimWorkspace::launchInstance(const QString& appPath)
{
    RunningApp started;
    {
        std::lock_guard lock(mutex_);
        record(QStringLiteral("launchInstance ") + appPath);
        if (failOpen_)
            return std::nullopt;
        started.pid = nextPid_++;
        started.bundlePath = appPath;
        started.bundleId = installed_.key(appPath);
        started.name = names_.value(appPath, QFileInfo(appPath).completeBaseName());
    }
    addApp(started);
    return started.pid;
}

bool SimWorkspace::runAction(const QString& appPath, const QString& action)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("runAction %1 %2").arg(appPath, action));
    return !failOpen_ && traits_.contains(appPath) && traits_.value(appPath).actions.contains(action);
}

std::optional<AppTraits> SimWorkspace::traits(const QString& appPath)
{
    std::lock_guard lock(mutex_);
    if (!traits_.contains(appPath))
        return std::nullopt;
    return traits_.value(appPath);
}

void SimWorkspace::setTraits(const QString& path, const AppTraits& traits)
{
    std::lock_guard lock(mutex_);
    traits_.insert(path, traits);
}

QString SimWorkspace::applicationPath(const QString& bundleId)
{
    std::lock_guard lock(mutex_);
    return installed_.value(bundleId);
}

std::optional<TerminalApp> SimWorkspace::terminal()
{
    const QString bundleId = QStringLiteral("com.apple.Terminal");
    const QString path = applicationPath(bundleId);
    if (path.isEmpty())
        return std::nullopt;
    return TerminalApp { path, bundleId, QStringLiteral("Apple Terminal") };
}

QString SimWorkspace::applicationName(const QString& appPath)
{
    std::lock_guard lock(mutex_);
    return names_.value(appPath, QFileInfo(appPath).completeBaseName());
}

QImage SimWorkspace::icon(const QString& path, int pixelSize)
{
    std::lock_guard lock(mutex_);
    auto it = icons_.find(path);
    if (it == icons_.end())
        return {};
    return it->scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void SimWorkspace::notify(const QString& title, const QString& body)
{
    std::lock_guard lock(mutex_);
    record(QStringLiteral("notify ") + title + QLatin1String(" | ") + body);
}

void SimWorkspace::addApp(const RunningApp& app)
{
    bool replaced = false;
    {
        std::lock_guard lock(mutex_);
        for (RunningApp& existing : apps_) {
            if (existing.pid == app.pid) {
                existing = app;
                replaced = true;
            }
        }
        if (!replaced)
            apps_.append(app);
        if (app.active)
            setActive(app.pid);
    }
    if (!replaced)
        Q_EMIT launched(app.pid);
}

void SimWorkspace::quitApp(qint32 pid)
{
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        removed = apps_.removeIf([pid](const RunningApp& app) { return app.pid == pid; }) > 0;
    }
    if (removed)
        Q_EMIT terminated(pid);
}

void SimWorkspace::setSelfActive(bool active)
{
    const qint32 self = ownPid();
    if (!application(self)) {
        RunningApp own;
        own.pid = self;
        own.name = QStringLiteral("Delvane");
        own.bundleId = QStringLiteral("local.delvane");
        addApp(own);
    }
    std::lock_guard lock(mutex_);
    if (active)
        setActive(self);
    else
        for (RunningApp& app : apps_)
            if (app.pid == self)
                app.active = false;
}

void SimWorkspace::addInstalled(const QString& bundleId, const QString& appPath, const QString& name)
{
    std::lock_guard lock(mutex_);
    installed_.insert(bundleId, appPath);
    if (!name.isEmpty())
        names_.insert(appPath, name);
}

void SimWorkspace::setIcon(const QString& path, const QImage& image)
{
    std::lock_guard lock(mutex_);
    icons_.insert(path, image);
}

void SimWorkspace::setFailOpen(bool fail)
{
    std::lock_guard lock(mutex_);
    failOpen_ = fail;
}

void SimWorkspace::setWindowSource(std::function<QList<AppWindow>(qint32)> windowsOf)
{
    std::lock_guard lock(mutex_);
    windowsOf_ = std::move(windowsOf);
}

QStringList SimWorkspace::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void SimWorkspace::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}
