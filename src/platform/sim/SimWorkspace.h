#pragma once

#include "platform/Workspace.h"

#include <QMap>

#include <functional>
#include <mutex>

// The scriptable workspace of tests and the self-check. Every call is recorded as
// one line of text ("activate 101 1", "openURL https://example.org", "reveal /a
// /b"), so a test can assert exactly what the program asked of the system.
class SimWorkspace : public Workspace {
    Q_OBJECT
public:
    SimWorkspace();

    qint32 ownPid() const override;
    std::optional<RunningApp> frontmost() override;
    QList<RunningApp> running() override;
    std::optional<RunningApp> application(qint32 pid) override;
    QList<RunningAppWindows> runningWithWindows() override;
    bool activate(qint32 pid, int options = NoOptions) override;
    void yieldActivation(qint32 pid) override;
    bool hide(qint32 pid) override;
    bool unhide(qint32 pid) override;
    bool terminate(qint32 pid) override;
    void hideOthers() override;
    bool openUrl(const QUrl& url) override;
    Opened openFile(const QString& path) override;
    bool openFiles(const QStringList& paths, const QString& appPath) override;
    bool reveal(const QStringList& paths) override;
    std::optional<qint32> launch(const QString& appPath, const QStringList& arguments = {}) override;
    // A new application with a process id of its own; "launchInstance PATH".
    std::optional<qint32> launchInstance(const QString& appPath) override;
    // "runAction PATH ACTION"; true for an action of the application's traits.
    bool runAction(const QString& appPath, const QString& action) override;
    std::optional<AppTraits> traits(const QString& appPath) override;
    QString applicationPath(const QString& bundleId) override;
    QString applicationName(const QString& appPath) override;
    // The Mac's Terminal ("com.apple.Terminal") when it is installed.
    std::optional<TerminalApp> terminal() override;
    QImage icon(const QString& path, int pixelSize) override;
    void notify(const QString& title, const QString& body) override;

    // --- scripting ---
    // Adds a running application (emits launched) or replaces the one with its
    // process id. Its windows come from the sim window server (owner = pid).
    void addApp(const RunningApp& app);
    // Removes it; emits terminated.
    void quitApp(qint32 pid);
    // Makes this program's own process the frontmost one (or not).
    void setSelfActive(bool active);
    // An installed application for applicationPath / launch (bundle id -> path).
    void addInstalled(const QString& bundleId, const QString& appPath, const QString& name = {});
    void setIcon(const QString& path, const QImage& image);
    // What traits() answers for the path; none until set.
    void setTraits(const QString& path, const AppTraits& traits);
    // Makes the next openUrl/openFile/launch calls fail.
    void setFailOpen(bool fail);
    // Where runningWithWindows takes an application's windows from; by default the
    // ordinary on-screen windows of the (sim) window server.
    void setWindowSource(std::function<QList<AppWindow>(qint32)> windowsOf);

    QStringList calls() const;
    void clearCalls();

private:
    void record(const QString& line);
    QList<AppWindow> windowsOf(qint32 pid);
    void setActive(qint32 pid);

    mutable std::mutex mutex_;
    QList<RunningApp> apps_;
    QMap<QString, QString> installed_; // bundle id -> path
    QMap<QString, QString> names_; // path -> name
    QMap<QString, QImage> icons_;
    QMap<QString, AppTraits> traits_;
    QStringList calls_;
    std::function<QList<AppWindow>(qint32)> windowsOf_;
    qint32 nextPid_ = 20000;
    bool failOpen_ = false;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimWorkspace& simWorkspace();
