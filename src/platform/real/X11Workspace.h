#pragma once

#include "base/UniqueFd.h"
#include "platform/Workspace.h"
#include "platform/real/DesktopEntries.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class X11Connection;

// The workspace of an X11 desktop: an application is a process that owns managed
// windows (_NET_WM_PID), described by its desktop entry where one matches; the
// frontmost one owns _NET_ACTIVE_WINDOW. Activation, hiding and raising are window
// manager requests; web addresses and files open through the desktop's handlers.
class X11Workspace : public Workspace {
    Q_OBJECT
public:
    X11Workspace();
    ~X11Workspace() override;

    qint32 ownPid() const override;
    std::optional<RunningApp> frontmost() override;
    std::optional<qint64> focusedWindow() override;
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
    std::optional<qint32> launchInstance(const QString& appPath) override;
    bool runAction(const QString& appPath, const QString& action) override;
    // A desktop entry's Icon, SingleMainWindow and Actions; none for anything else.
    std::optional<AppTraits> traits(const QString& appPath) override;
    bool hasTerminated(qint32 pid) override;
    QString applicationPath(const QString& bundleId) override;
    QString applicationName(const QString& appPath) override;
    // The desktop entry the user's xdg-terminals.list or mimeapps.list names,
    // else the first one of a terminal emulator, else x-terminal-emulator.
    std::optional<TerminalApp> terminal() override;
    QImage icon(const QString& path, int pixelSize) override;
    void notify(const QString& title, const QString& body) override;

private:
    struct Snapshot;
    // The application windows; where they are only with `frames`.
    Snapshot snapshot(bool frames = false);
    // The application windows of one process only (and the active window): the
    // others' states are not read again.
    Snapshot snapshotOf(qint32 pid);
    // The applications of these windows (only `pid`'s when given), this program among them.
    QList<RunningApp> applications(const Snapshot& s, std::optional<qint32> pid);
    // Starts the entry's program with these files (one start per file where its
    // Exec line takes one); `activateRunning`: a running instance is activated
    // instead when there are no files.
    Opened start(const DesktopEntries::Entry& entry, const QStringList& arguments, bool activateRunning, qint32* pid);
    RunningApp describe(qint32 pid, const QString& wmClass, const QString& instance);
    void watch();
    // The processes with application windows (and ours), and the one in front:
    // what launches, ends and activations are told against.
    std::pair<QSet<qint32>, qint32> owners();
    void handleEvents(const std::vector<xcb_generic_event_t>& events);
    // What describe() found, per process, while it is that process and its
    // windows name the same class. The process is held by a descriptor of its own
    // where the system gives one (it tells without a read of /proc that the
    // process still lives, so its number is not another's yet), else known by
    // its start time.
    struct Described {
        quint64 started = 0;
        std::shared_ptr<UniqueFd> process;
        QString wmClass, instance;
        RunningApp app;
    };
    std::mutex describedMutex_;
    QHash<qint32, Described> described_;

    std::shared_ptr<X11Connection> x_;
    DesktopEntries entries_;
    std::mutex mutex_;
    QMap<qint32, QList<quint32>> hiddenByUs_; // windows we iconified through hide()

    // Change notifications: what the client table's connection hears, told on the main thread.
    int listening_ = 0;
    qint32 lastFront_ = 0;
    std::optional<quint32> lastDesktop_;
    QSet<qint32> lastPids_;
};
