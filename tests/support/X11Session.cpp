#include "support/X11Session.h"

#include "support/Daemon.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool exited(int pid)
{
    return pid <= 0 || waitpid(pid, nullptr, WNOHANG) == pid;
}
} // namespace

X11Session::X11Session()
{
    hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
    oldDisplay_ = qgetenv("DISPLAY");
}

X11Session::~X11Session()
{
    stop();
}

void X11Session::stop()
{
    endDaemon(wmPid_);
    if (probe_) {
        xcb_disconnect(probe_);
        probe_ = nullptr;
    }
    endDaemon(serverPid_);
    if (hadDisplay_)
        qputenv("DISPLAY", oldDisplay_);
    else
        qunsetenv("DISPLAY");
}

bool X11Session::start(bool windowManager, int width, int height)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    DaemonIo io;
    io.passFd = fds[1];
    std::vector<std::string> arguments = { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
        "+extension", "Composite", "-noreset" };
    for (const QString& option : std::as_const(serverOptions))
        arguments.push_back(option.toStdString());
    serverPid_ = startDaemon(arguments, io);
    close(fds[1]);
    if (serverPid_ < 0) {
        close(fds[0]);
        problem_ = "Xvfb could not be started";
        return false;
    }
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
        if (exited(serverPid_)) {
            serverPid_ = -1;
            break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || serverPid_ < 0) {
        problem_ = "Xvfb did not report a display";
        stop();
        return false;
    }
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    qputenv("DISPLAY", display_.toLocal8Bit());

    if (!windowManager)
        return true;
    // An empty configuration folder keeps the user's own openbox settings out; its
    // theme is the one installed with it, in the system's data folders, which the
    // test's own environment leaves out.
    const std::string config = (dir_.path() + "/rc.xml").toStdString();
    wmPid_ = startDaemon({ "openbox", "--sm-disable", "--config-file", config }, {},
        { "XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_CONFIG_DIRS=/etc/xdg" });
    if (wmPid_ < 0) {
        problem_ = "openbox could not be started";
        stop();
        return false;
    }
    if (!waitForWindowManager(30)) {
        problem_ = "openbox did not take the screen";
        stop();
        return false;
    }
    return true;
}

// The window manager is ready once it has announced itself on the root window and
// actually manages a window: a probe window of ours gets reparented into a frame.
bool X11Session::waitForWindowManager(double seconds)
{
    xcb_connection_t* connection = xcb_connect(display_.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = atom("_NET_SUPPORTED");
    auto has = [&](xcb_atom_t property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_ANY, 0, 1), nullptr);
        const bool present = reply && xcb_get_property_value_length(reply) > 0;
        free(reply);
        return present;
    };
    auto parentOf = [&](xcb_window_t window) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_NONE);
        free(tree);
        return parent;
    };

    QElapsedTimer timer;
    timer.start();
    auto timeLeft = [&] { return timer.elapsed() < seconds * 1000 && !exited(wmPid_); };
    while (timeLeft() && !(has(check) && has(supported)))
        QThread::msleep(20);

    bool managed = false;
    while (!managed && timeLeft()) {
        // A map request that arrives while the window manager is still starting can
        // be missed: map a fresh probe until one is taken.
        const xcb_window_t probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, 0, nullptr);
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        for (int i = 0; i < 25 && !managed && timeLeft(); ++i) {
            managed = parentOf(probe) != root;
            if (!managed)
                QThread::msleep(20);
        }
        xcb_destroy_window(connection, probe);
        xcb_flush(connection);
    }
    probe_ = connection;
    return managed;
}
