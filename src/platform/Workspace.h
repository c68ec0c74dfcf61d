#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// One running application, as the workspace sees it.
struct RunningApp {
    qint32 pid = 0;
    QString name; // the display name ("Safari", "Firefox")
    QString bundleId; // bundle identifier, or the desktop id ("firefox.desktop") on Linux
    QString bundlePath; // the .app folder, or the .desktop file; empty when unknown
    bool active = false; // frontmost
    bool hidden = false;
    bool regular = true; // an ordinary application with windows and a dock tile (not an agent)

    bool operator==(const RunningApp&) const = default;
};

// A window of a running application, as the workspace lists it with its owner.
struct AppWindow {
    quint32 id = 0; // window-server number
    QString title;
    QRect rect; // global, top-left origin
    bool minimized = false;

    bool operator==(const AppWindow&) const = default;
};

struct RunningAppWindows {
    RunningApp app;
    QList<AppWindow> windows; // front to back
};

// The desktop's terminal program.
struct TerminalApp {
    QString path; // what launch() starts: its application (.app, .desktop) or its program file
    // How the running one is known: the bundle identifier (desktop id) it runs
    // under; empty for a bare program, known then by its program file (`path`).
    QString bundleId;
    QString name; // "GNOME Terminal", "xterm"

    bool operator==(const TerminalApp&) const = default;
};

// What an application says of itself (its desktop entry, its Info.plist).
struct AppTraits {
    // The icon: a name in the icon theme, or the path of an image file; empty when
    // it names none.
    QString icon;
    // It supports no second instance (a desktop entry's SingleMainWindow, a
    // bundle's LSMultipleInstancesProhibited).
    bool singleInstance = false;
    // The actions it offers of its own ("new-window"), as its desktop entry's
    // Actions key names them, each with a [Desktop Action …] group of its own.
    QStringList actions;

    bool operator==(const AppTraits&) const = default;
};

// What became of a request to open a file: true when it went to an application,
// else `problem` says why not, as a finished German text the caller can show.
struct Opened {
    QString problem;

    explicit operator bool() const { return problem.isEmpty(); }
};

// The shared workspace: running applications, activation, hiding, opening URLs
// and files, revealing files, application names and icons, launching.
//
// Callable from any thread unless a method says otherwise; the notifications are
// delivered on the main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    enum ActivateOption {
        NoOptions = 0,
        IgnoringOtherApps = 1, // take the front even while another application is active
        AllWindows = 2, // bring every window of the application forward
    };

    ~Workspace() override = default;

    // This program's own process id.
    virtual qint32 ownPid() const = 0;
    virtual std::optional<RunningApp> frontmost() = 0;
    // The number of the window that has the keyboard focus, as the window system
    // has it at this moment; none where it cannot tell. Any thread.
    virtual std::optional<qint64> focusedWindow() { return std::nullopt; }
    // Every running application, regular ones and agents, in launch order.
    virtual QList<RunningApp> running() = 0;
    // The running application with this process id; empty once it has terminated.
    virtual std::optional<RunningApp> application(qint32 pid) = 0;
    // Running regular applications with their on-screen windows (front to back).
    virtual QList<RunningAppWindows> runningWithWindows() = 0;

    bool isRunning(qint32 pid) { return application(pid).has_value(); }
    // Whether the process has ended; cheaper than application() where that has
    // to look the application up.
    virtual bool hasTerminated(qint32 pid) { return !application(pid).has_value(); }
    bool isActive(qint32 pid)
    {
        auto app = application(pid);
        return app && app->active;
    }
    // True while this program is the frontmost application.
    bool selfActive() { return isActive(ownPid()); }

    // Makes the application frontmost. False when it is not running.
    virtual bool activate(qint32 pid, int options = NoOptions) = 0;
    // Hands the activation over to `pid` before this program activates it (the
    // cooperative form of activation). Harmless when this program is not active.
    virtual void yieldActivation(qint32 pid) = 0;
    virtual bool hide(qint32 pid) = 0;
    virtual bool unhide(qint32 pid) = 0;
    // Asks the application to quit.
    virtual bool terminate(qint32 pid) = 0;
    // Hides every other application.
    virtual void hideOthers() = 0;

    // Opens a web address in the default browser, a mailto address in the mail
    // program. Only http, https and mailto are ever opened; any other scheme
    // answers false without doing anything.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens a file or folder with its default application; an application (.app
    // or .desktop) is started, as a launch would. Says why when it cannot.
    virtual Opened openFile(const QString& path) = 0;
    // Opens files or folders with the given application (.app or .desktop).
    virtual bool openFiles(const QStringList& paths, const QString& appPath) = 0;
    // Shows the files selected in the file manager; where none can, their folder
    // opens. When neither works, revealFailed says why.
    virtual bool reveal(const QStringList& paths) = 0;

    // Starts the application (.app folder or .desktop file); its process id, or
    // empty when it could not be started. A running application is activated.
    virtual std::optional<qint32> launch(const QString& appPath, const QStringList& arguments = {}) = 0;
    // Starts one more process of the application, also while one runs (a new
    // instance); its process id, or empty when it could not be started.
    virtual std::optional<qint32> launchInstance(const QString& appPath) = 0;
    // Runs one of the application's own actions (AppTraits::actions); false when
    // it has no such action or it could not be started.
    virtual bool runAction(const QString& appPath, const QString& action) = 0;
    // What the application at the path says of itself; none when it cannot be read.
    virtual std::optional<AppTraits> traits(const QString& appPath) = 0;
    // The application path of a bundle identifier / desktop id; empty when none is installed.
    virtual QString applicationPath(const QString& bundleId) = 0;
    // The terminal the desktop names; none when there is none.
    virtual std::optional<TerminalApp> terminal() { return std::nullopt; }
    // The display name of an application path ("Safari" for ".../Safari.app").
    virtual QString applicationName(const QString& appPath) = 0;
    // The icon of an application, file or folder at this edge length in pixels;
    // a null image when there is none.
    virtual QImage icon(const QString& path, int pixelSize) = 0;

    // A one-line notification shown by the system (title, body).
    virtual void notify(const QString& title, const QString& body) = 0;

Q_SIGNALS:
    void launched(qint32 pid);
    void terminated(qint32 pid);
    void activated(qint32 pid);
    void hidden(qint32 pid);
    void unhidden(qint32 pid);
    void activeSpaceChanged();
    // A reveal that nothing could show: why, as a finished German text.
    void revealFailed(const QString& problem);
};

Workspace& workspace();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimWorkspace.h.
void installWorkspace(std::unique_ptr<Workspace> backend);
