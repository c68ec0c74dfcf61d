#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct xcb_connection_t;

// A private X server (Xvfb) with a window manager (openbox) on it, for tests of the
// X11 backends. Xvfb picks a free display number itself; $DISPLAY points at it
// while the object lives, and both programs are ended when it goes away.
//
//     X11Session x11;
//     if (!x11.start())
//         GTEST_SKIP() << x11.problem();   // or FAIL()
class X11Session {
public:
    X11Session();
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Starts the server (width x height, 24 bits) and, when asked, the window
    // manager; returns once clients can connect and the window manager has taken
    // the screen.
    bool start(bool windowManager = true, int width = 1280, int height = 1024);
    // Further arguments of the server, set before start ("-extension", "X-Resource"
    // leaves that extension out).
    QStringList serverOptions;
    void stop();

    // ":N"
    const QString& display() const { return display_; }
    const QString& problem() const { return problem_; }
    bool running() const { return serverPid_ > 0; }
    // The server's process (to stop and continue it: a display that does not answer).
    int serverPid() const { return serverPid_; }

private:
    bool waitForWindowManager(double seconds);

    QTemporaryDir dir_;
    QString display_;
    QString problem_;
    // The connection that probed the window manager stays open while the session
    // lives: were it closed, the next client would get the same window ids while
    // the window manager may still be forgetting the probe's windows.
    xcb_connection_t* probe_ = nullptr;
    int serverPid_ = -1;
    int wmPid_ = -1;
    QByteArray oldDisplay_;
    bool hadDisplay_ = false;
};
