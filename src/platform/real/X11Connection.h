#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

// One connection to the X server named by $DISPLAY, shared by the X11 backends,
// with the atoms they use interned once. xcb connections may be used from several
// threads at once.
class X11Connection {
public:
    enum class Type { Normal, Dialog, Utility, Dock, Desktop, Toolbar, Menu, Splash, Notification, Other };

    // A managed top-level window (a client of the window manager) with the
    // properties the backends read.
    struct Client {
        xcb_window_t window = 0;
        std::optional<qint32> pid;
        QString title; // _NET_WM_NAME, else WM_NAME
        QString instance, wmClass;
        QRect frame; // outer frame with decorations, root coordinates
        QRect inner; // the client's own area, root coordinates
        Type type = Type::Normal;
        bool hidden = false; // iconified (or otherwise not shown by the window manager)
        // Asked by us to iconify a moment ago (reads hidden too until the window
        // manager has done it; from then on as the window manager shows it).
        bool iconifying = false;
        bool above = false;
        bool fullScreen = false;
        bool viewable = false; // mapped (only read with Detail::Full)
        bool onCurrentDesktop = true;
        // Read with Detail::Full only:
        xcb_window_t transientFor = XCB_WINDOW_NONE; // WM_TRANSIENT_FOR: a dialog of that window
        std::optional<quint32> allowed; // _NET_WM_ALLOWED_ACTIONS as Action bits; empty when unset
        // The window takes the keyboard focus: WM_HINTS says input (or says
        // nothing), or WM_PROTOCOLS has WM_TAKE_FOCUS. Clocks and eyes do not.
        bool takesFocus = true;
    };
    // What the window manager lets others do with a window.
    enum Action : quint32 { Move = 1, Resize = 2, Minimize = 4, Fullscreen = 8 };

    // The connection for the current $DISPLAY (a new one when the display changed or
    // the old connection broke). Never null; check ok().
    static std::shared_ptr<X11Connection> shared();

    explicit X11Connection(const QByteArray& display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool ok() const;
    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_screen_t* screen() const { return screen_; }
    const QByteArray& display() const { return display_; }
    xcb_ewmh_connection_t& ewmh() { return ewmh_; }

    // How much of each window to read: Listing leaves out the class and the map
    // state (a managed window that is not hidden is shown), which the window list
    // does not need; Owners all but where the windows are (their frames are as
    // last read: one that moved since may show its old place), for who owns
    // which windows and what state they are in.
    enum class Detail { Listing, Full, Owners };

    // The managed windows, front to back, with the active window when `active` is
    // given. Served from the client table, which the server's property and
    // structure notices keep current: one round trip on the notice connection
    // (everything the server did before the call is heard), and reads only of
    // what changed since (the root's lists, a window's properties, where a window
    // moved).
    // Inside a LookPass a look answers from the table as it was brought up to
    // date for the pass (no round trip once one was made since the pass began).
    std::vector<Client> clients(Detail detail = Detail::Full, xcb_window_t* active = nullptr);
    // Who owns which managed window, front to back, with the active window when
    // `active` is given: as current as clients(), but only windows new to the
    // table, or whose owner or type changed, are read.
    struct Member {
        xcb_window_t window = 0;
        std::optional<qint32> pid;
        Type type = Type::Normal;
    };
    std::vector<Member> members(xcb_window_t* active = nullptr);
    // One client's properties (empty when it is gone).
    std::optional<Client> client(xcb_window_t window);
    // These clients' properties, as current as clients() (at `detail`); the ones
    // that are gone are left out.
    std::vector<Client> clientsOf(const std::vector<xcb_window_t>& windows, Detail detail = Detail::Full);
    // The root's _NET_ACTIVE_WINDOW, as current as clients().
    xcb_window_t activeWindow();
    // _NET_CURRENT_DESKTOP, as current as clients(); empty when the window manager keeps none.
    std::optional<quint32> currentDesktop();
    // The window manager's frame around a client as the table knows it (the
    // client itself when it has none); empty when the table does not know it yet.
    std::optional<xcb_window_t> knownFrame(xcb_window_t window);

    // The notices the table's connection hears, handed to listeners on the main
    // thread in the order they came, once the table has taken them in: a look
    // made during the call answers from the table as it stood after them, with
    // no round trip to the server. The root's property changes and its children's
    // structure, and each managed window's properties and structure (with the
    // window's own mapping and destruction) are heard. Main thread; 0 when there
    // is no such connection.
    using Listener = std::function<void(const std::vector<xcb_generic_event_t>&)>;
    int listen(Listener listener);
    void unlisten(int id);

    // Window manager requests; each is flushed at once.
    void activate(xcb_window_t window);
    void raise(xcb_window_t window);
    void close(xcb_window_t window);
    // Until the window manager has carried the request out (for a second at
    // most) the window reads as hidden and iconifying: a request that follows at
    // once, such as activating its application, must not pick it. Waits up to
    // `patience` seconds for the window manager to hide it.
    void iconify(xcb_window_t window, double patience = 0.15);
    // When we asked for the window to be iconified, within the last second.
    std::optional<std::chrono::steady_clock::time_point> iconifyAsked(xcb_window_t window);
    // Shows an iconified window again without giving it the focus: the window
    // manager is asked to take its hidden state off (_NET_WM_STATE). One that
    // keeps that state to itself and still shows the window hidden after
    // `patience` seconds gets an activation request instead, the one request
    // every window manager follows; false then (the window takes the focus).
    // Blocks for that long at most.
    bool deiconify(xcb_window_t window, double patience = 0.15);
    // Moves the window's outer frame to `position` and/or gives it `size`, asking
    // the window manager (_NET_MOVERESIZE_WINDOW); `extents` are the decorations
    // around the client (left, top, right, bottom), which the client's own size
    // leaves out. Values are clamped to what the protocol can carry.
    void moveResize(
        xcb_window_t window, std::optional<QPoint> position, std::optional<QSize> size, const QMargins& extents);
    // Whether the window manager publishes _NET_WM_ALLOWED_ACTIONS at all.
    bool publishesAllowedActions();
    // A text property of the root window (STRING or UTF8_STRING, up to 4 KiB);
    // empty when unset.
    QByteArray rootText(const char* name);
    // The window's top-level ancestor below the root (the window manager's frame).
    xcb_window_t topLevel(xcb_window_t window);
    // Waits until the window manager has handled the requests sent so far (it
    // answers a _NET_REQUEST_FRAME_EXTENTS of ours queued behind them), so that a
    // frame read next shows what became of a move. False when the window manager
    // cannot be asked or did not answer within `seconds`. Any thread.
    bool catchUp(double seconds);

private:
    // A client as read, before what depends on the moment (the current desktop,
    // a pending iconify) is worked out.
    struct Raw {
        Client client;
        QMargins extents; // _NET_FRAME_EXTENTS
        bool stateHidden = false; // _NET_WM_STATE_HIDDEN
        bool mapped = false; // viewable (read with Detail::Full only)
        std::optional<uint32_t> desktop; // _NET_WM_DESKTOP
        bool dirty = true; // a property or the mapping changed since it was read
        bool ownerDirty = true; // its owner or its type may have changed since
        bool stateDirty = false; // only its _NET_WM_STATE or its mapping changed since
        bool moved = false; // its frame or its size changed since it was read
        bool reframe = true; // its top-level frame is to be found again
        xcb_window_t frame = XCB_WINDOW_NONE; // its top-level ancestor below the root
    };
    std::vector<Raw> readRaw(const std::vector<xcb_window_t>& windows, Detail detail);
    std::vector<Client> finish(std::vector<Raw> raws, std::optional<uint32_t> currentDesktop, Detail detail);
    static void place(
        Raw& raw, const xcb_get_geometry_reply_t* geometry, const xcb_translate_coordinates_reply_t* origin);
    // The client table: the windows as last read, kept up to date by the property
    // and structure notices of a connection of its own (on the root: its lists and
    // its children, the frames; on every window in the table: its properties and
    // structure). All with tableMutex_ held.
    // Makes every notice the server sent so far heard and the root's lists current;
    // false when the notice connection is gone (the table is not used then).
    bool catchUpTable();
    void drainNotices();
    // The table's entries of these windows, brought up to date (windows new to it
    // are watched first, then read whole); the ones that are gone are left out.
    // `frames`: the moved ones are asked where they are now.
    std::vector<Raw> tracked(const std::vector<xcb_window_t>& windows, bool frames = true);
    void findFrames(const std::vector<xcb_window_t>& windows);
    void forgetFrame(xcb_window_t window);
    void syncReplies();
    bool waitForWindowManager(double seconds);
    // Owners of windows that do not name their process: the X server's record of the
    // connection that made them (X-Resource), else the client leader's _NET_WM_PID,
    // else the one running program that WM_CLASS names.
    void findOwners(std::vector<Client>& clients, const std::vector<size_t>& unowned);
    Type typeOf(xcb_atom_t first) const;
    // A property that reading a client takes in (a change to another one changes
    // nothing we show).
    bool readsProperty(xcb_atom_t atom) const;
    // Of these windows only _NET_WM_STATE and the map state are read again.
    void readStates(const std::vector<xcb_window_t>& windows);
    bool iconifying(xcb_window_t window, bool seenHidden = false);
    // The window manager has hidden a window we asked to iconify.
    bool shownHidden(xcb_window_t window);
    // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN.
    bool hiddenState(xcb_window_t window);

    // Hands what drainNotices() heard to the listeners (main thread).
    void deliver();
    // Queues a delivery on the main thread, unless one is queued (tableMutex_ held).
    void wakeListeners();

    QByteArray display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    int screenNumber_ = 0;
    xcb_ewmh_connection_t ewmh_ {};
    bool ewmhReady_ = false;
    xcb_atom_t wmChangeState_ = 0;
    xcb_atom_t wmName_ = XCB_ATOM_WM_NAME;
    xcb_atom_t clientLeader_ = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols_ = XCB_ATOM_NONE;
    xcb_atom_t wmTakeFocus_ = XCB_ATOM_NONE;
    std::atomic<bool> allowedActions_ { false }; // known once the window manager said yes
    bool resources_ = false; // X-Resource 1.2: client ids with their process ids
    // catchUp(): a window of ours the window manager writes frame extents on, seen
    // from a connection of its own that hears the change.
    struct Echo;
    std::mutex echoMutex_;
    std::unique_ptr<Echo> echo_;
    // Windows asked to iconify in the last second: when, and whether the window
    // manager has hidden them since (from then on their own state counts).
    struct Iconifying {
        std::chrono::steady_clock::time_point at;
        bool shownHidden = false;
    };
    std::mutex iconifyingMutex_;
    std::map<xcb_window_t, Iconifying> iconifying_;
    std::mutex tableMutex_;
    xcb_connection_t* notices_ = nullptr;
    std::unordered_map<xcb_window_t, Raw> table_;
    std::unordered_map<xcb_window_t, xcb_window_t> frames_; // top-level frame → client
    // The root's lists as last read: the stacking order (front to back), the
    // current desktop and the active window.
    bool rootStale_ = true;
    // When the last round trip on the notice connection was sent; every notice
    // the server sent before then is heard. None after a catch-up with the window
    // manager, whose moves the next look must hear.
    std::optional<std::chrono::steady_clock::time_point> syncedAt_;
    std::vector<xcb_window_t> order_;
    std::optional<uint32_t> desktop_;
    xcb_window_t active_ = XCB_WINDOW_NONE;
    // The listeners (main thread) and what they are still to hear (tableMutex_).
    class Delivery;
    Delivery* delivery_ = nullptr; // a QObject of the main thread
    std::thread::id toldThread_;
    std::map<int, std::shared_ptr<Listener>> listeners_;
    int nextListener_ = 0;
    std::atomic<bool> listening_ { false };
    std::vector<xcb_generic_event_t> heard_;
    bool wakeQueued_ = false;
    // The pass that is being told of what the table heard, on the main thread:
    // its looks need no round trip.
    std::optional<std::chrono::steady_clock::time_point> toldPass_;
};
