#pragma once

#include "platform/Accessibility.h"

#include <QObject>
#include <QRect>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class X11Connection;

// The accessibility notifications of X11 windows, from what the X server tells the
// client table's connection (X11Connection::listen): the window manager's client
// list and active window on the root (PropertyNotify, SubstructureNotify) and the
// structure of each observed window (destroyed, unmapped, mapped). Told on the
// main thread, where the observers hear them; what the notices lead to is looked
// up in the table as it stood after them, with no round trip of its own.
//
// A window that joins the client list is "AXWindowCreated" of its application, one
// that leaves it is "AXUIElementDestroyed"; a new active window is the
// "AXFocusedWindowChanged" of its application; an observed window that is
// unmapped is "AXWindowMiniaturized", one mapped again after that
// "AXWindowDeminiaturized"; a move or resize of an observed window's frame (the
// root hears its frame's ConfigureNotify) is "AXMoved" or "AXResized".
class X11Notices : public QObject {
    Q_OBJECT
public:
    explicit X11Notices(std::shared_ptr<X11Connection> x);
    ~X11Notices() override;

    bool ok() const { return listening_ != 0; }
    std::unique_ptr<AXObserver> observe(qint32 pid, AXNotice notice);

private:
    struct Watch {
        qint32 pid = 0;
        AXNotice notice;
        std::set<std::pair<quint64, QString>> registered;
    };
    class Observer;
    friend class Observer;

    bool add(Watch& watch, const AXElement& element, const QString& notification);
    void drop(Watch* watch);
    void handleEvents(const std::vector<xcb_generic_event_t>& events);
    void readClients(std::vector<std::pair<AXElement, QString>>& notices);
    void tell(const std::vector<std::pair<AXElement, QString>>& notices);
    // The frame around an observed window (the window itself without one).
    void follow(xcb_window_t window);
    void configured(const xcb_configure_notify_event_t& event, std::vector<std::pair<AXElement, QString>>& notices);

    std::shared_ptr<X11Connection> x_;
    int listening_ = 0;
    std::vector<std::shared_ptr<Watch>> watches_;
    std::map<xcb_window_t, qint32> clients_; // the client list as last read, with owners
    std::map<xcb_window_t, bool> hidden_; // observed windows: unmapped (minimised) now
    std::map<xcb_window_t, xcb_window_t> frames_; // frame → observed window
    std::map<xcb_window_t, QRect> geometry_; // observed window → its frame as last heard
    xcb_window_t active_ = XCB_WINDOW_NONE;
};
