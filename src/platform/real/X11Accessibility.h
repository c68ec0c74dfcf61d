#pragma once

#include "platform/Accessibility.h"
#include "platform/real/X11Connection.h"

#include <QMargins>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class X11Notices;

// Window elements on EWMH/ICCCM: an application is the set of managed windows
// carrying its _NET_WM_PID; reads come from the window properties, writes and
// actions become window manager requests. X11 has no per-program trust, and the
// X server answers property requests itself, so no call waits for the target
// application. Menu bars come from the accessibility bus (AT-SPI), which the
// programs themselves answer.
//
// Positions and sizes are those of the outer frame, decorations included, as the
// window list gives them; a write asks the window manager for that frame.
class X11Accessibility : public Accessibility {
public:
    X11Accessibility();
    ~X11Accessibility() override;

    bool trusted() override { return true; }
    AXElement application(qint32 pid) override { return AXElement { pid, 0 }; }
    // X11 answers window reads itself; the time-out bounds the calls to the
    // application's menu bar on the accessibility bus.
    void setTimeout(const AXElement& element, double seconds) override;
    AXValue attribute(const AXElement& element, const QString& name) override;
    void prefetch(const QList<AXElement>& elements) override;
    void prefetchFrames(const QList<AXElement>& elements) override;
    bool setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    // Positions and sizes travel as 16-bit numbers.
    bool canHold(const QRectF& frame) const override;
    std::optional<bool> settable(const AXElement& element, const QString& name) override;
    bool perform(const AXElement& element, const QString& action) override;
    // The focused element of a program and its text come from the accessibility
    // bus (AtspiFields).
    AXWrite write(const AXElement& element, const QString& name, const AXValue& value) override;
    std::optional<QStringList> parameterizedAttributes(const AXElement& element) override;
    AXValue parameterizedAttribute(const AXElement& element, const QString& name, const AXValue& parameter) override;
    bool shownWithFocus(const AXElement& element) override;
    // An X11 program's menu bar holds its own menus only.
    bool menuBarHasSystemMenu() const override { return false; }
    std::unique_ptr<AXObserver> observe(qint32 pid, AXNotice notice) override;

    static AXElement windowElement(qint32 pid, quint32 window) { return AXElement { pid, window }; }

private:
    using Client = X11Connection::Client;

    AXValue applicationAttribute(qint32 pid, const QString& name);
    AXValue windowAttribute(const AXElement& element, const QString& name);
    // The application's windows, front to back; read in one batch, which also
    // refreshes the cache.
    std::vector<Client> windowsOf(qint32 pid);
    std::optional<Client> focusedWindow(qint32 pid);
    // One window's properties: from a read of the last moments, so walking the
    // attributes of a window (or of an application's windows) costs one round trip.
    std::optional<Client> window(quint32 id);
    void remember(const Client& client);
    // A write or action may change what the window manager shows of the window.
    void forget(quint32 id);
    void forgetAll();
    // The decorations around the client as last seen; read when never seen.
    std::optional<QMargins> extentsOf(quint32 id);
    bool moveOrResize(const AXElement& element, const AXValue& value, bool position);
    // Requests go to the window manager, which carries them out when it gets to
    // them: a read of what a write changes waits for that first. A move or resize
    // changes the frame only; a minimise the state too.
    enum class Change { frame, state };
    void written(quint32 id, Change change);
    void catchUpWith(const std::vector<xcb_window_t>& ids, Change change);
    static std::vector<xcb_window_t> windowsOf(const QList<AXElement>& elements);

    struct Cached {
        Client client;
        std::chrono::steady_clock::time_point at;
    };

    std::shared_ptr<X11Connection> x_;
    std::mutex cacheMutex_;
    std::map<quint32, Cached> cache_;
    std::map<quint32, QMargins> extents_;
    std::set<quint32> shownWithFocus_; // brought back by an activation
    // Written to since the window manager last caught up: window → the number of
    // its last write of that kind, counted in the order the requests were sent.
    std::map<quint32, quint64> moved_;
    std::map<quint32, quint64> changed_;
    quint64 writes_ = 0;
    std::unique_ptr<X11Notices> notices_; // made on the main thread, at the first observer
    std::mutex timeoutMutex_;
    std::map<qint32, double> timeouts_; // per application
    static constexpr double defaultMenuTimeout = 0.2;
};
