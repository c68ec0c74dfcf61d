/*
 * Reads windows from the X server and asks the window manager to change them. Requests and their
 * answers travel on one connection, while notices of changes arrive on a second and merely set
 * flags in a table of windows. A lookup locks the table, lets catchUpTable() take in the notices,
 * has tracked() read again what was flagged, and passes copies through finish(). When the notice
 * connection does not work, the same lookups read the server directly with readRaw(). Changes go
 * out as messages to the window manager, and catchUp() waits until it has got to them. Listeners
 * are told of the notices on the main thread through deliver().
 */
#include "platform/real/X11Connection.h"

#include "platform/LookPass.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>

namespace {
// Owns one reply that xcb allocated with malloc, so it is released with free and not delete. A
// null reply means the request failed or the connection broke, and callers test for that before
// they use it. Copying is deleted, as two owners would free the same block twice; take() can still
// return one by value because the object is built directly in the caller.
template <class Reply> struct Owned {
    Reply* reply = nullptr;
    explicit Owned(Reply* r)
        : reply(r)
    {
    }
    ~Owned() { std::free(reply); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

using Property = Owned<xcb_get_property_reply_t>;

// Blocks until the answer to this one request is in. The null last argument drops the error
// details, so a window that no longer exists shows up simply as a null reply.
Property take(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return Property(xcb_get_property_reply(c, cookie, nullptr));
}

// The property's format is its element width in bits and must match T: 32 for the 4-byte numbers,
// atoms and window ids read here. An absent property has format 0 and gives null with a count of
// 0. A 16-byte value read as uint32_t gives a count of 4. The pointer leads into the reply, so it
// is good only as long as the Property lives.
template <class T> const T* values(const Property& p, int& count)
{
    count = 0;
    if (!p || p->format != sizeof(T) * 8)
        return nullptr;
    count = xcb_get_property_value_length(p.reply) / int(sizeof(T));
    return static_cast<const T*>(xcb_get_property_value(p.reply));
}

// An absent, empty or wrongly sized property gives no value, which keeps it apart from a stored 0;
// desktop 0, for one, is a real desktop. Window ids are 32 bits wide too, so they are read through
// this as well.
std::optional<uint32_t> cardinal(const Property& p)
{
    int count = 0;
    const uint32_t* v = values<uint32_t>(p, count);
    if (!v || count < 1)
        return std::nullopt;
    return v[0];
}

// The length is passed along because a property's bytes need not end in a null. Anything that is
// not made of 8-bit units gives an empty string.
QString text(const Property& p)
{
    if (!p || p->format != 8)
        return {};
    const int length = xcb_get_property_value_length(p.reply);
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p.reply)), length);
}

// Puts a request in the queue without waiting, so callers can send a whole batch and pay for one
// round trip when they take the answers. The length counts 32-bit units whatever the property's
// format: 1024 allows 4096 bytes of text, or 1024 atoms.
xcb_get_property_cookie_t ask(
    xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t length = 1)
{
    return xcb_get_property(c, 0, w, property, type, 0, length);
}

// A static inside a function is set up at its first use, and that setup is itself guarded between
// threads, so shared() can be called from several threads from the start.
std::mutex& sharedLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// Where the notice connection's socket is watched and the listeners are told:
// on the main thread, which the object lives on.
class X11Connection::Delivery : public QObject {
public:
    X11Connection* owner = nullptr; // none once the connection is gone
    QSocketNotifier* notifier = nullptr;
};

// The means to notice that the window manager has answered: a connection of its own that hears
// property changes on a small window. If supported is false, waitForWindowManager() gives up at
// once. xcb_connect returns an object even when it fails, and that one must be disconnected too,
// so the destructor tests for null alone.
struct X11Connection::Echo {
    xcb_connection_t* listener = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool supported = false;
    ~Echo()
    {
        if (listener)
            xcb_disconnect(listener);
    }
};

// Only a weak reference is kept here, so the connection closes when its last user lets go and the
// next call opens a new one. If DISPLAY has changed, callers get a new connection while earlier
// holders keep theirs. The result is never null but may have failed to connect, which ok() tells.
std::shared_ptr<X11Connection> X11Connection::shared()
{
    static std::weak_ptr<X11Connection> current;
    std::lock_guard lock(sharedLock());
    const QByteArray display = qgetenv("DISPLAY");
    std::shared_ptr<X11Connection> connection = current.lock();
    // A server that went away (and a new one on the same display) shows only on
    // the next round trip: make one before handing the connection out again.
    if (connection && connection->ok() && connection->display() == display) {
        auto* focus = xcb_get_input_focus_reply(connection->raw(), xcb_get_input_focus(connection->raw()), nullptr);
        if (!focus)
            connection.reset();
        std::free(focus);
    }
    // A connection that failed to open is not handed out a second time: ok() is false for it, so
    // each later call tries to connect again.
    if (!connection || !connection->ok() || connection->display() != display) {
        connection = std::make_shared<X11Connection>(display);
        current = connection;
    }
    return connection;
}

// On a failed connection this returns before any atom is interned, and ok() is then false because
// the connection reports its error. The methods that talk to the server check ok() first.
X11Connection::X11Connection(const QByteArray& display)
    : display_(display)
{
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber_);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The screens come as a list without an index, so this steps to the one the display name
    // chose: for screen 1 it advances once. The check of it.rem stops at the end of the list.
    for (int i = 0; i < screenNumber_ && it.rem; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
    root_ = screen_->root;

    // Intern everything at once.
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    // These names are not among the atoms the EWMH helper interns. The requests for them go out
    // before any reply is awaited, so all the atoms together cost about one round trip. The 0 in
    // each request creates the atom if nobody has used the name yet.
    const char* changeState = "WM_CHANGE_STATE";
    xcb_intern_atom_cookie_t changeCookie = xcb_intern_atom(connection_, 0, uint16_t(strlen(changeState)), changeState);
    const char* leader = "WM_CLIENT_LEADER";
    xcb_intern_atom_cookie_t leaderCookie = xcb_intern_atom(connection_, 0, uint16_t(strlen(leader)), leader);
    const char* protocols = "WM_PROTOCOLS";
    xcb_intern_atom_cookie_t protocolsCookie = xcb_intern_atom(connection_, 0, uint16_t(strlen(protocols)), protocols);
    const char* takeFocus = "WM_TAKE_FOCUS";
    xcb_intern_atom_cookie_t takeFocusCookie = xcb_intern_atom(connection_, 0, uint16_t(strlen(takeFocus)), takeFocus);
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, nullptr) != 0;
    if (auto* reply = xcb_intern_atom_reply(connection_, changeCookie, nullptr)) {
        wmChangeState_ = reply->atom;
        std::free(reply);
    }
    if (auto* reply = xcb_intern_atom_reply(connection_, leaderCookie, nullptr)) {
        clientLeader_ = reply->atom;
        std::free(reply);
    }
    if (auto* reply = xcb_intern_atom_reply(connection_, protocolsCookie, nullptr)) {
        wmProtocols_ = reply->atom;
        std::free(reply);
    }
    if (auto* reply = xcb_intern_atom_reply(connection_, takeFocusCookie, nullptr)) {
        wmTakeFocus_ = reply->atom;
        std::free(reply);
    }
    // Events are delivered to the connection that selected them. With a separate connection they
    // do not pile up on connection_, whose event queue nothing here empties. If this one fails to
    // open, notices_ stays null, catchUpTable() returns false and each lookup reads the server
    // directly.
    notices_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(notices_)) {
        xcb_disconnect(notices_);
        notices_ = nullptr;
    } else {
        // The root's lists, and its children: the frames that move and map.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(notices_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(notices_);
    }
    // Asking the server for the process behind a window needs version 1.2 of the X-Resource
    // extension. So 1.2 and 2.0 pass the test and 1.1 does not; without it findOwners() starts
    // with its other ways.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (extension && extension->present) {
        Owned<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
        resources_
            = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }
}

// A delivery may already be queued on the main thread. Clearing owner makes it do nothing when it
// runs. A QObject has to be destroyed on the thread it lives on, so from another thread the
// deletion is handed to that thread's event loop.
X11Connection::~X11Connection()
{
    if (delivery_) {
        delivery_->owner = nullptr;
        if (delivery_->thread() == QThread::currentThread())
            delete delivery_;
        else
            delivery_->deleteLater();
    }
    echo_.reset();
    if (ewmhReady_)
        xcb_ewmh_connection_wipe(&ewmh_);
    if (notices_)
        xcb_disconnect(notices_);
    if (connection_)
        xcb_disconnect(connection_);
}

// Makes no round trip, so it reports only an error xcb has already met. A server that has just
// gone away still looks fine here until the next request fails. The EWMH atoms are part of the
// condition because nearly every read and request names one of them.
bool X11Connection::ok() const
{
    return connection_ && !xcb_connection_has_error(connection_) && ewmhReady_;
}

// Gives the managed windows front to back and, if asked, the active one. If the connection is not
// usable, the list is empty and *active is left untouched.
std::vector<X11Connection::Client> X11Connection::clients(Detail detail, xcb_window_t* active)
{
    if (!ok())
        return {};
    std::unique_lock table(tableMutex_);
    if (!catchUpTable()) {
        // Nothing below uses the table, so it is unlocked before the slow reads and other threads
        // need not wait for them.
        table.unlock();
        auto listCookie = ask(connection_, root_, ewmh_._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1 << 16);
        auto desktopCookie = ask(connection_, root_, ewmh_._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        auto activeCookie = ask(connection_, root_, ewmh_._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        Property list = take(connection_, listCookie);
        const std::optional<uint32_t> desktop = cardinal(take(connection_, desktopCookie));
        const std::optional<uint32_t> front = cardinal(take(connection_, activeCookie));
        if (active)
            *active = front.value_or(XCB_WINDOW_NONE);
        int count = 0;
        const xcb_window_t* windows = values<xcb_window_t>(list, count);
        std::vector<xcb_window_t> order;
        order.reserve(size_t(count));
        // Windows listed bottom to top as 5, 9, 12 come out as 12, 9, 5, the same order that
        // catchUpTable() keeps in order_.
        for (int i = count - 1; i >= 0; --i)
            order.push_back(windows[i]);
        return finish(readRaw(order, detail == Detail::Listing ? detail : Detail::Full), desktop, detail);
    }
    if (active)
        *active = active_;
    // A caller that wants owners alone does not pay for geometry. The moved flags then stay set,
    // and the next lookup that needs frames reads them.
    std::vector<Raw> shown = tracked(order_, detail != Detail::Owners);
    // Windows that left the list are forgotten; their notices stop with them.
    if (table_.size() > order_.size() + 64) {
        // The table can also hold windows that clientsOf() was asked about and that are not in the
        // list. The allowance of 64 avoids rebuilding it at each small difference: with 20 windows
        // listed, it is cut down once it holds more than 84.
        std::unordered_map<xcb_window_t, Raw> kept;
        for (xcb_window_t window : order_)
            if (auto it = table_.find(window); it != table_.end())
                kept.emplace(window, std::move(it->second));
        table_ = std::move(kept);
        // This map leads from a frame to its client, so entries whose client was just dropped have
        // to go as well.
        std::erase_if(frames_, [this](const auto& entry) { return !table_.contains(entry.second); });
    }
    return finish(std::move(shown), desktop_, detail);
}

// Makes the table's flags and the root's lists current; the windows themselves are read later by
// tracked(). Call it with tableMutex_ held. False means that the notice connection cannot be
// relied on, and the caller then has to read the server itself.
bool X11Connection::catchUpTable()
{
    if (!notices_ || xcb_connection_has_error(notices_))
        return false;
    // Every notice the server sent before this point is in the queue once the
    // round trip on the notice connection is back. Inside a pass one round trip
    // sent after the pass began (on any thread) covers every look of it.
    const std::optional<std::chrono::steady_clock::time_point> since = LookPass::since();
    // A pass that tells the listeners what the table heard looks at the table as
    // it stood after that.
    const bool told = since && toldPass_ == since && toldThread_ == std::this_thread::get_id();
    // Outside a pass each call makes the round trip. Inside one, only the first lookup does: if
    // the pass began at 100 and the last sync was sent at 90, it syncs; if that went out at 101,
    // later lookups skip it. The thread that is telling the listeners skips it as well.
    if (!told && (!since || !syncedAt_ || *syncedAt_ < *since)) {
        // The time is taken before the request goes out, not when the answer is back. A pass that
        // begins between the two then finds the sync older than itself and makes its own, so it
        // cannot miss a change made just before it began.
        const auto sent = std::chrono::steady_clock::now();
        std::free(xcb_get_input_focus_reply(notices_, xcb_get_input_focus(notices_), nullptr));
        syncedAt_ = sent;
    }
    drainNotices();
    if (xcb_connection_has_error(notices_))
        return false;
    if (!rootStale_)
        return true;
    // Cleared before the read: a change while we ask is heard next time.
    rootStale_ = false;
    // All three requests are sent before the first answer is taken, so they share one round trip.
    // The length leaves room for 65536 windows.
    auto listCookie = ask(connection_, root_, ewmh_._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1 << 16);
    auto desktopCookie = ask(connection_, root_, ewmh_._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    auto activeCookie = ask(connection_, root_, ewmh_._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    Property list = take(connection_, listCookie);
    desktop_ = cardinal(take(connection_, desktopCookie));
    active_ = cardinal(take(connection_, activeCookie)).value_or(XCB_WINDOW_NONE);
    int count = 0;
    const xcb_window_t* windows = values<xcb_window_t>(list, count);
    // The stacking list runs bottom to top; callers want front to back.
    order_.clear();
    order_.reserve(size_t(count));
    for (int i = count - 1; i >= 0; --i)
        order_.push_back(windows[i]);
    return true;
}

// frames_ is keyed by the frame and not by the client, so finding a client's entry means going
// through the whole map. It is called when a client leaves the table or gets another frame; a
// stale entry would credit the old frame's notices to it.
void X11Connection::forgetFrame(xcb_window_t window)
{
    std::erase_if(frames_, [window](const auto& entry) { return entry.second == window; });
}

// Turns the waiting notices into flags and sends no request itself, so it is cheap to call often.
// tracked() and catchUpTable() do the reading later, and many notices about one window thereby end
// in one read. Call it with tableMutex_ held.
void X11Connection::drainNotices()
{
    // The client a notice is about: the window itself, or the one its frame holds.
    const auto owner = [this](xcb_window_t window) -> Raw* {
        if (auto it = table_.find(window); it != table_.end())
            return &it->second;
        if (auto frame = frames_.find(window); frame != frames_.end())
            if (auto it = table_.find(frame->second); it != table_.end())
                return &it->second;
        return nullptr;
    };
    const bool listened = listening_;
    bool heard = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(notices_)) {
        // Listeners get a copy of each notice, also of those about windows the table does not
        // know. Without listeners nothing is gathered, so heard_ does not grow unread.
        if (listened) {
            heard_.push_back(*event);
            heard = true;
        }
        // The top bit marks an event that another client sent with SendEvent. Without the mask
        // such a notice would match no case: 0x9c & 0x7f is 28, a property notice.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == root_) {
                const xcb_atom_t atom = property->atom;
                if (atom == ewmh_._NET_CLIENT_LIST_STACKING || atom == ewmh_._NET_CLIENT_LIST
                    || atom == ewmh_._NET_CURRENT_DESKTOP || atom == ewmh_._NET_ACTIVE_WINDOW)
                    rootStale_ = true;
            } else if (auto it = table_.find(property->window); it != table_.end()) {
                const xcb_atom_t atom = property->atom;
                // Minimising and showing again change the state alone: only it is read again.
                if (atom == ewmh_._NET_WM_STATE)
                    it->second.stateDirty = true;
                else if (readsProperty(atom))
                    it->second.dirty = true;
                // members() looks at ownerDirty alone, so a new title costs it nothing. Each of
                // these properties is also named in readsProperty(), which sets dirty as well, and
                // it is dirty that makes tracked() read the window again.
                if (atom == ewmh_._NET_WM_PID || atom == ewmh_._NET_WM_WINDOW_TYPE || atom == XCB_ATOM_WM_CLASS
                    || atom == clientLeader_)
                    it->second.ownerDirty = true;
            }
            break;
        }
        // A move of the frame (heard on the root) or of the window inside it, or a
        // new size: only where it is changed.
        case XCB_CONFIGURE_NOTIFY:
            // A decorated window usually moves by its frame, so the notice names the frame and is
            // led to the client through frames_. A window that is neither a known client nor a
            // known frame, such as a passing popup, is ignored.
            if (Raw* raw = owner(reinterpret_cast<xcb_configure_notify_event_t*>(event)->window))
                raw->moved = true;
            break;
        // A window is viewable only while its frame is mapped too.
        case XCB_MAP_NOTIFY:
            if (Raw* raw = owner(reinterpret_cast<xcb_map_notify_event_t*>(event)->window))
                raw->stateDirty = true;
            break;
        case XCB_UNMAP_NOTIFY:
            if (Raw* raw = owner(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window))
                raw->stateDirty = true;
            break;
        case XCB_REPARENT_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
            // A new parent means that the window was put into a frame or taken out of one. The
            // decorations and the frame's id may both be different, so the window is read whole
            // and findFrames() climbs the tree again.
            if (auto it = table_.find(window); it != table_.end())
                it->second.dirty = it->second.reframe = it->second.ownerDirty = true;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            // Two cases end here. If a client was destroyed, it leaves the table together with its
            // frame entry. If a frame was destroyed while its client lives on, as when a window
            // manager exits, the client stays and is marked to be read and framed anew.
            if (table_.erase(window)) {
                forgetFrame(window);
            } else if (auto frame = frames_.find(window); frame != frames_.end()) {
                if (auto it = table_.find(frame->second); it != table_.end())
                    it->second.dirty = it->second.reframe = true;
                frames_.erase(frame);
            }
            break;
        }
        default:
            break;
        }
        // The pointers used in the cases above lead into this block, so it is freed last.
        std::free(event);
    }
    if (heard)
        wakeListeners();
}

// Returns an id for unlisten(), or 0 when listening is not possible: without a notice connection,
// without an application object, or off the main thread. The first listener creates the socket
// watcher, which then stays until the connection goes.
int X11Connection::listen(Listener listener)
{
    std::lock_guard table(tableMutex_);
    // Told on the main thread, where the socket is watched.
    if (!notices_ || xcb_connection_has_error(notices_) || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return 0;
    if (!delivery_) {
        delivery_ = new Delivery;
        delivery_->owner = this;
        delivery_->notifier = new QSocketNotifier(xcb_get_file_descriptor(notices_), QSocketNotifier::Read, delivery_);
        Delivery* delivery = delivery_;
        // The lambda holds the Delivery and not this connection. The Delivery may outlive the
        // connection for a moment, and its owner pointer tells whether there is still something to
        // call.
        QObject::connect(delivery_->notifier, &QSocketNotifier::activated, delivery_, [delivery] {
            if (delivery->owner)
                delivery->owner->deliver();
        });
    }
    const int id = ++nextListener_;
    // Held by shared_ptr so that the copy deliver() makes keeps the function alive while it runs,
    // even if it removes itself.
    listeners_.emplace(id, std::make_shared<Listener>(std::move(listener)));
    listening_ = true;
    return id;
}

void X11Connection::unlisten(int id)
{
    std::lock_guard table(tableMutex_);
    listeners_.erase(id);
    listening_ = !listeners_.empty();
    // Notices gathered for the last listener are dropped; otherwise the next one to register would
    // be told of changes from before its time.
    if (!listening_)
        heard_.clear();
}

void X11Connection::wakeListeners()
{
    // One queued call is enough for any number of notices, as deliver() takes all that has
    // gathered. It is queued and not made directly because this runs with the table locked and
    // possibly on another thread, while listeners are told on the main thread without the lock.
    if (wakeQueued_ || !delivery_)
        return;
    wakeQueued_ = true;
    Delivery* delivery = delivery_;
    QMetaObject::invokeMethod(
        delivery_,
        [delivery] {
            if (delivery->owner)
                delivery->owner->deliver();
        },
        Qt::QueuedConnection);
}

// Runs on the main thread, either because the socket became readable or because another thread's
// lookup took in notices and queued a wake-up. It empties the queue, takes the gathered notices,
// and tells the listeners with the table unlocked, so they can call the lookups of this class.
void X11Connection::deliver()
{
    std::vector<xcb_generic_event_t> told;
    {
        std::lock_guard table(tableMutex_);
        if (notices_) {
            // What is heard now is told now: no other delivery for it.
            wakeQueued_ = true;
            drainNotices();
            // A server that went away leaves its socket readable for good.
            if (xcb_connection_has_error(notices_) && delivery_)
                delivery_->notifier->setEnabled(false);
        }
        wakeQueued_ = false;
        // Taking the whole list under the lock means that no notice is told twice, and one heard
        // after this point starts a new list. A wake-up that finds it empty, because an earlier
        // delivery already took everything, ends here.
        told.swap(heard_);
        if (told.empty())
            return;
    }
    // One pass for all the listeners do, with no round trip: the table has
    // heard at least what they are told.
    const LookPass pass;
    {
        std::lock_guard table(tableMutex_);
        // With these two marks catchUpTable() skips its round trip for lookups the listeners make
        // on this thread. Lookups from other threads in the meantime still sync for themselves.
        toldPass_ = LookPass::since();
        toldThread_ = std::this_thread::get_id();
    }
    // A listener may end another (or itself) while it is told.
    const std::map<int, std::shared_ptr<Listener>> listeners = listeners_;
    // The loop walks a copy, so listeners may come and go meanwhile. Asking the live map before
    // each call leaves out one that an earlier listener has just removed.
    for (const auto& [id, listener] : listeners)
        if (listeners_.contains(id))
            (*listener)(told);
    std::lock_guard table(tableMutex_);
    toldPass_.reset();
}

// Brings the given windows up to date in the table and returns copies in the order given, without
// those that have gone. With frames false, moves stay flagged and the positions returned may be
// old. The caller holds tableMutex_ and has had catchUpTable() succeed.
std::vector<X11Connection::Raw> X11Connection::tracked(const std::vector<xcb_window_t>& windows, bool frames)
{
    // New windows first tell us of their changes, then are read: a change
    // between the two cannot be missed.
    std::vector<xcb_window_t> fresh;
    for (xcb_window_t window : windows)
        if (!table_.contains(window))
            fresh.push_back(window);
    if (!fresh.empty()) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (xcb_window_t window : fresh)
            xcb_change_window_attributes(notices_, window, XCB_CW_EVENT_MASK, &mask);
        // The two connections have no common order at the server. Waiting for this answer proves
        // that the event selection is in force before the reads go out on connection_; otherwise a
        // change could fall between the two and go unheard.
        std::free(xcb_get_input_focus_reply(notices_, xcb_get_input_focus(notices_), nullptr));
        drainNotices();
    }
    std::vector<xcb_window_t> changed, moved, reframe, states;
    for (xcb_window_t window : windows) {
        const auto it = table_.find(window);
        // A window whose owner was not found is asked again each time: the one
        // process its class names may be another by now.
        if (it == table_.end() || it->second.dirty || !it->second.client.pid) {
            changed.push_back(window);
            if (it == table_.end() || it->second.reframe)
                reframe.push_back(window);
            continue;
        }
        if (it->second.stateDirty) {
            states.push_back(window);
            it->second.stateDirty = false; // a change while we ask is heard next time
        }
        if (it->second.moved && frames) {
            moved.push_back(window);
            it->second.moved = false; // a move while we ask is heard next time
        }
    }
    // Runs before the moves are sent. It can drop a window that has gone, which is why the later
    // loop looks each window up again.
    if (!states.empty())
        readStates(states);
    // The changed windows are read whole; of the moved ones only where they are.
    struct Where {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // The geometry requests leave before the changed windows are read, so both sets of answers
    // come back in the same wait.
    std::vector<Where> where(moved.size());
    for (size_t i = 0; i < moved.size(); ++i)
        where[i] = { xcb_get_geometry(connection_, moved[i]),
            xcb_translate_coordinates(connection_, moved[i], root_, 0, 0) };
    if (!changed.empty()) {
        std::vector<Raw> read = readRaw(changed, Detail::Full);
        std::unordered_map<xcb_window_t, bool> found;
        for (Raw& raw : read) {
            const xcb_window_t window = raw.client.window;
            auto it = table_.find(window);
            // The frame as known stays, unless it is to be found again.
            const bool known = it != table_.end() && !it->second.reframe;
            // Reading a window again because of a new title should not cost a climb up the tree,
            // so a known frame is carried over. A new or reparented window gets none and keeps
            // reframe set until findFrames() has run.
            raw.frame = known ? it->second.frame : xcb_window_t(XCB_WINDOW_NONE);
            raw.reframe = !known;
            raw.dirty = false;
            raw.ownerDirty = false;
            raw.stateDirty = false;
            found[window] = true;
            table_[window] = std::move(raw);
        }
        for (xcb_window_t window : changed)
            if (!found.contains(window)) {
                table_.erase(window); // gone while we asked
                forgetFrame(window);
            }
    }
    for (size_t i = 0; i < moved.size(); ++i) {
        Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, where[i].geometry, nullptr));
        Owned<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection_, where[i].origin, nullptr));
        // Both replies were taken before this check, so none is left waiting inside xcb for a
        // window that was dropped meanwhile.
        auto it = table_.find(moved[i]);
        if (it == table_.end())
            continue;
        if (!geometry || !origin) {
            table_.erase(it);
            forgetFrame(moved[i]);
            continue;
        }
        place(it->second, geometry.reply, origin.reply);
    }
    // A window can have vanished since it was noted for reframing, and there is no use in climbing
    // from it.
    std::erase_if(reframe, [this](xcb_window_t window) { return !table_.contains(window); });
    if (!reframe.empty())
        findFrames(reframe);
    std::vector<Raw> shown;
    shown.reserve(windows.size());
    for (xcb_window_t window : windows)
        if (const auto it = table_.find(window); it != table_.end())
            shown.push_back(it->second);
    return shown;
}

// Up the tree from each window to the root's child that holds it, all windows a
// level at a time.
void X11Connection::findFrames(const std::vector<xcb_window_t>& windows)
{
    std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing; // client, current window
    climbing.reserve(windows.size());
    for (xcb_window_t window : windows)
        climbing.emplace_back(window, window);
    // Each turn is one round trip for all windows. Client 7 inside 6 inside 5, with 5 on the root,
    // goes through the pairs (7,7), (7,6) and (7,5), and its frame is 5. After 16 levels the climb
    // stops, and a window not yet settled keeps its reframe mark.
    for (int depth = 0; depth < 16 && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(climbing.size());
        for (const auto& step : climbing)
            cookies.push_back(xcb_query_tree(connection_, step.second));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (size_t i = 0; i < climbing.size(); ++i) {
            Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, cookies[i], nullptr));
            const xcb_window_t client = climbing[i].first;
            const xcb_window_t at = climbing[i].second;
            if (tree && tree->parent != root_ && tree->parent != XCB_NONE) {
                next.emplace_back(client, tree->parent);
                continue;
            }
            auto it = table_.find(client);
            if (it == table_.end())
                continue;
            // The earlier frame's entry goes first, so one client does not end up with two frames.
            // A window that sits directly on the root becomes its own frame and needs no entry in
            // frames_.
            forgetFrame(client);
            it->second.frame = at;
            it->second.reframe = !tree; // gone: read again next time
            // The frame's moves and mapping reach the root's notices.
            if (at != client)
                frames_[at] = client;
        }
        climbing = std::move(next);
    }
}

// The geometry gives the size without the border, and the translated origin gives the inner corner
// on the root. With no border, an inner area of 800x600 at (105,130) and extents of 5 left, 5
// right, 30 top and 5 bottom, the frame is 810x635 at (100,100). The extents come from the last
// full read, so they need not be asked for on a move.
void X11Connection::place(
    Raw& raw, const xcb_get_geometry_reply_t* geometry, const xcb_translate_coordinates_reply_t* origin)
{
    Client& client = raw.client;
    const int border = geometry->border_width;
    client.inner = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    client.frame = QRect(client.inner.x() - border - raw.extents.left(), client.inner.y() - border - raw.extents.top(),
        client.inner.width() + 2 * border + raw.extents.left() + raw.extents.right(),
        client.inner.height() + 2 * border + raw.extents.top() + raw.extents.bottom());
}

// Both the table path and the direct path end here, so what depends on the current desktop or on a
// pending iconify request is worked out in one place, at the time of the lookup. It works on
// copies, which it may take apart.
std::vector<X11Connection::Client> X11Connection::finish(
    std::vector<Raw> raws, std::optional<uint32_t> currentDesktop, Detail detail)
{
    const bool full = detail != Detail::Listing;
    std::vector<Client> result;
    result.reserve(raws.size());
    for (Raw& raw : raws) {
        Client client = std::move(raw.client);
        client.hidden = raw.stateHidden;
        client.onCurrentDesktop = true;
        // 0xFFFFFFFF is the EWMH value for a window shown on all desktops. When either desktop is
        // unknown, the window counts as being on the current one, so a window manager without
        // desktops hides nothing.
        if (raw.desktop && currentDesktop && *raw.desktop != 0xFFFFFFFFu)
            client.onCurrentDesktop = *raw.desktop == *currentDesktop;
        // Between our iconify request and the window manager's action the window already counts as
        // hidden. Once it has been seen hidden, its real state decides again: asked at 0 s, hidden
        // at 0.1 s and brought back at 0.5 s, it shows as visible at 0.5 s. This call must come
        // before shownHidden(), as it is what notes the sighting.
        client.iconifying = iconifying(client.window, client.hidden);
        client.hidden = client.hidden || (client.iconifying && !shownHidden(client.window));
        // A listing read directly does not ask for the map state, so the hidden state stands in
        // for it.
        client.viewable = full ? raw.mapped : !client.hidden;
        // Table entries were read in full, direct listings were not. Clearing these fields gives a
        // listing the same content on both paths, so no caller comes to depend on values that are
        // there only some of the time.
        if (!full) {
            // What a listing does not read.
            client.instance.clear();
            client.wmClass.clear();
            client.transientFor = XCB_WINDOW_NONE;
            client.allowed.reset();
            client.takesFocus = true;
        }
        result.push_back(std::move(client));
    }
    return result;
}

// A cheaper list for callers that need just the window, its process and its type. Changes of
// title, state or position cause no reads here; they stay flagged for the next full lookup.
std::vector<X11Connection::Member> X11Connection::members(xcb_window_t* active)
{
    std::vector<Member> result;
    if (!ok())
        return result;
    std::unique_lock table(tableMutex_);
    if (!catchUpTable()) {
        // clients() locks the same table itself, so the lock has to be given up before the call.
        table.unlock();
        for (const Client& client : clients(Detail::Listing, active))
            result.push_back(Member { client.window, client.pid, client.type });
        return result;
    }
    if (active)
        *active = active_;
    // Owners and types stay what they were read as; the rest may change as it likes.
    std::vector<xcb_window_t> unsure;
    for (xcb_window_t window : order_) {
        const auto it = table_.find(window);
        if (it == table_.end() || it->second.ownerDirty || !it->second.client.pid)
            unsure.push_back(window);
    }
    if (!unsure.empty()) {
        // Called for its effect on the table; the copies it returns are not needed. Windows
        // without a known process come through here each time.
        tracked(unsure, false);
    }
    result.reserve(order_.size());
    for (xcb_window_t window : order_) {
        if (const auto it = table_.find(window); it != table_.end())
            result.push_back(Member { window, it->second.client.pid, it->second.client.type });
    }
    return result;
}

std::optional<X11Connection::Client> X11Connection::client(xcb_window_t window)
{
    std::vector<Client> one = clientsOf({ window });
    if (one.empty())
        return std::nullopt;
    return one.front();
}

// The windows need not be in the window manager's list. Those that have gone are left out, so the
// result can be shorter than the request: match the entries by their window id and not by
// position.
std::vector<X11Connection::Client> X11Connection::clientsOf(const std::vector<xcb_window_t>& windows, Detail detail)
{
    if (!ok())
        return {};
    std::unique_lock table(tableMutex_);
    if (catchUpTable())
        return finish(tracked(windows, detail != Detail::Owners), desktop_, detail);
    table.unlock();
    auto desktopCookie = ask(connection_, root_, ewmh_._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    return finish(readRaw(windows, detail == Detail::Listing ? detail : Detail::Full),
        cardinal(take(connection_, desktopCookie)), detail);
}

// Sends the requests for all windows first and takes the answers afterwards, so many windows cost
// little more than one. It does not touch the table, which lets the direct path call it unlocked.
// Windows that vanish meanwhile are missing from the result.
std::vector<X11Connection::Raw> X11Connection::readRaw(const std::vector<xcb_window_t>& windows, Detail detail)
{
    const bool full = detail == Detail::Full;
    struct Cookies {
        xcb_get_property_cookie_t pid, name, wmClass, extents, state, type, desktop, transient, allowed, hints,
            protocols;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        Cookies& c = cookies[i];
        c.pid = ask(connection_, w, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL);
        c.name = ask(connection_, w, ewmh_._NET_WM_NAME, ewmh_.UTF8_STRING, 1024);
        c.extents = ask(connection_, w, ewmh_._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
        c.state = ask(connection_, w, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 64);
        c.type = ask(connection_, w, ewmh_._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 16);
        c.desktop = ask(connection_, w, ewmh_._NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        c.geometry = xcb_get_geometry(connection_, w);
        c.origin = xcb_translate_coordinates(connection_, w, root_, 0, 0);
        if (full) {
            c.wmClass = ask(connection_, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
            c.attributes = xcb_get_window_attributes(connection_, w);
            c.transient = ask(connection_, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
            c.allowed = ask(connection_, w, ewmh_._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM, 64);
            c.hints = ask(connection_, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS);
            c.protocols = ask(connection_, w, wmProtocols_, XCB_ATOM_ATOM, 32);
        }
    }
    if (!windows.empty())
        syncReplies();

    std::vector<Raw> result;
    result.reserve(windows.size());
    std::vector<size_t> unnamed, unowned;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Cookies& c = cookies[i];
        Raw raw;
        Client& client = raw.client;
        client.window = windows[i];
        // Each reply is taken before the check for a vanished window below. Leaving the loop
        // earlier would strand the remaining answers inside xcb, which keeps them until someone
        // collects them.
        const Property pid = take(connection_, c.pid);
        const Property name = take(connection_, c.name);
        const Property extents = take(connection_, c.extents);
        const Property state = take(connection_, c.state);
        const Property type = take(connection_, c.type);
        const Property desktop = take(connection_, c.desktop);
        Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, c.geometry, nullptr));
        Owned<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection_, c.origin, nullptr));
        const Property wmClass = full ? take(connection_, c.wmClass) : Property(nullptr);
        const Property transient = full ? take(connection_, c.transient) : Property(nullptr);
        const Property allowed = full ? take(connection_, c.allowed) : Property(nullptr);
        const Property hints = full ? take(connection_, c.hints) : Property(nullptr);
        const Property protocols = full ? take(connection_, c.protocols) : Property(nullptr);
        Owned<xcb_get_window_attributes_reply_t> attributes(
            full ? xcb_get_window_attributes_reply(connection_, c.attributes, nullptr) : nullptr);
        if (!geometry || !origin || (full && !attributes))
            continue; // gone while we asked

        // The property is unsigned, while process ids here are signed. A value of 0 or above
        // 0x7fffffff is treated as missing, and the window goes on to findOwners().
        if (auto value = cardinal(pid); value && *value > 0 && *value <= 0x7fffffff)
            client.pid = qint32(*value);
        client.title = text(name);
        if (wmClass && wmClass->format == 8) {
            const int length = xcb_get_property_value_length(wmClass.reply);
            const char* data = static_cast<const char*>(xcb_get_property_value(wmClass.reply));
            // WM_CLASS is two null-ended strings in a row. For "demo", null, "Demo", null the
            // length is 10, split is 4 and the second string starts at 5. The limits passed to
            // strnlen keep a value without its closing null from being read past its end; without
            // a separator the class stays empty.
            const int split = int(strnlen(data, size_t(length)));
            client.instance = QString::fromLocal8Bit(data, split);
            if (split + 1 < length)
                client.wmClass = QString::fromLocal8Bit(
                    data + split + 1, int(strnlen(data + split + 1, size_t(length - split - 1))));
        }
        int n = 0;
        // The property lists left, right, top, bottom, but QMargins takes left, top, right,
        // bottom. Values of 4, 6, 30, 8 therefore become QMargins(4, 30, 6, 8).
        if (const uint32_t* e = values<uint32_t>(extents, n); e && n >= 4)
            raw.extents = QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
        place(raw, geometry.reply, origin.reply);
        if (const xcb_atom_t* s = values<xcb_atom_t>(state, n)) {
            for (int k = 0; k < n; ++k) {
                if (s[k] == ewmh_._NET_WM_STATE_HIDDEN)
                    raw.stateHidden = true;
                else if (s[k] == ewmh_._NET_WM_STATE_ABOVE)
                    client.above = true;
                else if (s[k] == ewmh_._NET_WM_STATE_FULLSCREEN)
                    client.fullScreen = true;
            }
        }
        // A window may list several types in order of preference; the first alone counts here.
        if (const xcb_atom_t* t = values<xcb_atom_t>(type, n); t && n > 0)
            client.type = typeOf(t[0]);
        if (auto d = cardinal(desktop))
            raw.desktop = *d;
        raw.mapped = full && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (full) {
            if (auto owner = cardinal(transient))
                client.transientFor = *owner;
            // A window without this property keeps allowed unset, while an empty list sets it to
            // 0. The first means that nothing is known, the second that none of these actions is
            // permitted.
            if (allowed && allowed->type == XCB_ATOM_ATOM && allowed->format == 32) {
                quint32 bits = 0;
                const xcb_atom_t* a = values<xcb_atom_t>(allowed, n);
                for (int k = 0; a && k < n; ++k) {
                    if (a[k] == ewmh_._NET_WM_ACTION_MOVE)
                        bits |= Move;
                    else if (a[k] == ewmh_._NET_WM_ACTION_RESIZE)
                        bits |= Resize;
                    else if (a[k] == ewmh_._NET_WM_ACTION_MINIMIZE)
                        bits |= Minimize;
                    else if (a[k] == ewmh_._NET_WM_ACTION_FULLSCREEN)
                        bits |= Fullscreen;
                }
                client.allowed = bits;
            }
            // Without an input hint a window counts as one that takes input, as
            // window managers treat it.
            bool input = true;
            // The first word of the hints says which of the fields are filled in, and the second
            // is the input field. It is read only when its flag is set, since otherwise its value
            // means nothing.
            if (const uint32_t* h = values<uint32_t>(hints, n); h && n >= 2 && (h[0] & XCB_ICCCM_WM_HINT_INPUT))
                input = h[1] != 0;
            bool takeFocus = false;
            if (const xcb_atom_t* p = values<xcb_atom_t>(protocols, n); p && wmTakeFocus_ != XCB_ATOM_NONE)
                takeFocus = std::find(p, p + n, wmTakeFocus_) != p + n;
            // A window can take the focus in two ways: the window manager gives it, or the program
            // takes it when sent WM_TAKE_FOCUS. Input 0 together with that protocol still counts
            // as focusable; input 0 without it does not.
            client.takesFocus = input || takeFocus;
        }
        // The positions noted are those in result, taken before the entry is added. They can
        // differ from i, because vanished windows were skipped.
        if (client.title.isEmpty())
            unnamed.push_back(result.size());
        if (!client.pid)
            unowned.push_back(result.size());
        result.push_back(std::move(raw));
    }
    if (!unowned.empty()) {
        // findOwners() works on a list of clients, so the ownerless ones are copied out, and only
        // the process id is carried back.
        std::vector<Client> owners;
        owners.reserve(unowned.size());
        for (size_t index : unowned)
            owners.push_back(result[index].client);
        std::vector<size_t> all(unowned.size());
        for (size_t k = 0; k < all.size(); ++k)
            all[k] = k;
        findOwners(owners, all);
        for (size_t k = 0; k < unowned.size(); ++k)
            result[unowned[k]].client.pid = owners[k].pid;
    }

    // Older clients name their windows only in WM_NAME.
    if (!unnamed.empty()) {
        // A second round trip, made only when some window had no EWMH title. The requests are
        // again sent together before the first answer is taken.
        std::vector<xcb_get_property_cookie_t> names;
        names.reserve(unnamed.size());
        for (size_t index : unnamed)
            names.push_back(ask(connection_, result[index].client.window, wmName_, XCB_ATOM_ANY, 1024));
        for (size_t k = 0; k < unnamed.size(); ++k)
            result[unnamed[k]].client.title = text(take(connection_, names[k]));
    }
    return result;
}

namespace {
// The one process of ours whose program file, or whose name, is `instance`; none
// when no process or several answer to it.
std::optional<qint32> processNamed(const QString& instance)
{
    if (instance.isEmpty())
        return std::nullopt;
    std::optional<qint32> found;
    // Every process is a directory here named by its number; entries whose names are not numbers
    // are skipped below.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const qint32 pid = name.toInt(&number);
        if (!number || pid <= 0)
            continue;
        // Only our own processes: another user's program files are not ours to read.
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString shortName
            = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.read(64)).trimmed() : QString();
        // The short name is used only when the program link cannot be read. Linux cuts it to 15
        // characters, so the instance is cut as well: "a-very-long-program" is compared as
        // "a-very-long-pro". Letter case is ignored in both comparisons.
        const bool named
            = (!program.isEmpty() && QFileInfo(program).fileName().compare(instance, Qt::CaseInsensitive) == 0)
            || (program.isEmpty() && !shortName.isEmpty()
                && shortName.compare(instance.left(15), Qt::CaseInsensitive) == 0);
        if (!named)
            continue;
        // With two processes of the same name there is no telling which one owns the window. No
        // answer is returned then, as a wrong one would put the window under another application.
        if (found)
            return std::nullopt;
        found = pid;
    }
    return found;
}
} // namespace

// Tries three sources, from the firmest to the weakest: the server's own record of the client
// process, the process id on the client leader window, and a process whose name matches the
// window's class. Each later one is asked only about windows still without an owner, and some may
// end with none.
void X11Connection::findOwners(std::vector<Client>& clients, const std::vector<size_t>& unowned)
{
    std::vector<size_t> left;
    if (resources_) {
        std::vector<xcb_res_query_client_ids_cookie_t> cookies;
        cookies.reserve(unowned.size());
        for (size_t index : unowned) {
            // Any resource id identifies the client that made it, so the window's own id serves to
            // ask for its process. The answer covers clients on the server's machine.
            const xcb_res_client_id_spec_t spec { clients[index].window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
            cookies.push_back(xcb_res_query_client_ids(connection_, 1, &spec));
        }
        for (size_t k = 0; k < unowned.size(); ++k) {
            Owned<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(connection_, cookies[k], nullptr));
            if (reply) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(reply.reply); it.rem;
                     xcb_res_client_id_value_next(&it)) {
                    // The length is in bytes, so a value shorter than one 32-bit number is passed
                    // over before it is read.
                    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4) {
                        const uint32_t pid = *xcb_res_client_id_value_value(it.data);
                        if (pid > 0 && pid <= 0x7fffffff)
                            clients[unowned[k]].pid = qint32(pid);
                    }
                }
            }
            if (!clients[unowned[k]].pid)
                left.push_back(unowned[k]);
        }
    } else {
        left = unowned;
    }
    if (left.empty())
        return;

    std::vector<xcb_get_property_cookie_t> leaders, classes;
    for (size_t index : left) {
        leaders.push_back(ask(connection_, clients[index].window, clientLeader_, XCB_ATOM_WINDOW));
        classes.push_back(ask(connection_, clients[index].window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256));
    }
    for (size_t k = 0; k < left.size(); ++k) {
        Client& client = clients[left[k]];
        const std::optional<uint32_t> leader = cardinal(take(connection_, leaders[k]));
        const Property wmClass = take(connection_, classes[k]);
        // A leader that is the window itself would add nothing, as its process id has already been
        // found missing. This read costs a round trip for each window, but only the few that got
        // this far come here.
        if (leader && *leader != client.window) {
            const std::optional<uint32_t> pid
                = cardinal(take(connection_, ask(connection_, *leader, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL)));
            if (pid && *pid > 0 && *pid <= 0x7fffffff) {
                client.pid = qint32(*pid);
                continue;
            }
        }
        if (wmClass && wmClass->format == 8) {
            const int length = xcb_get_property_value_length(wmClass.reply);
            const char* data = static_cast<const char*>(xcb_get_property_value(wmClass.reply));
            client.pid = processNamed(QString::fromLocal8Bit(data, int(strnlen(data, size_t(length)))));
        }
    }
}

// Waits for the answer of a request sent after all others: the replies before it
// are then read in a few large reads, not one wake-up per reply.
void X11Connection::syncReplies()
{
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Has to name each window property that readRaw() and findOwners() read. One left out would be
// read once and then stay old in the table, since its change notice sets no flag. _NET_WM_STATE is
// absent on purpose: drainNotices() handles it on its own with stateDirty.
bool X11Connection::readsProperty(xcb_atom_t atom) const
{
    return atom == ewmh_._NET_WM_PID || atom == ewmh_._NET_WM_NAME || atom == wmName_ || atom == XCB_ATOM_WM_CLASS
        || atom == ewmh_._NET_FRAME_EXTENTS || atom == ewmh_._NET_WM_WINDOW_TYPE || atom == ewmh_._NET_WM_DESKTOP
        || atom == XCB_ATOM_WM_TRANSIENT_FOR || atom == ewmh_._NET_WM_ALLOWED_ACTIONS || atom == XCB_ATOM_WM_HINTS
        || atom == wmProtocols_ || atom == clientLeader_;
}

// The light counterpart of readRaw() for windows whose state or mapping changed: two requests each
// instead of the full set. It fills the same fields from the same atoms, so a state added in one
// place is needed in the other too.
void X11Connection::readStates(const std::vector<xcb_window_t>& windows)
{
    struct Cookies {
        xcb_get_property_cookie_t state;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies(windows.size());
    for (size_t i = 0; i < windows.size(); ++i)
        cookies[i] = { ask(connection_, windows[i], ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 64),
            xcb_get_window_attributes(connection_, windows[i]) };
    syncReplies();
    for (size_t i = 0; i < windows.size(); ++i) {
        const Property state = take(connection_, cookies[i].state);
        Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, cookies[i].attributes, nullptr));
        const auto it = table_.find(windows[i]);
        if (it == table_.end())
            continue;
        // Window attributes exist for every live window, so their absence means it has gone. A
        // missing state property does not; it just means that no state is set.
        if (!attributes) {
            // Gone while we asked.
            table_.erase(it);
            forgetFrame(windows[i]);
            continue;
        }
        Raw& raw = it->second;
        // The loop below only sets flags. Without this reset a window that is no longer hidden,
        // above or full screen would keep its old state.
        raw.stateHidden = raw.client.above = raw.client.fullScreen = false;
        int n = 0;
        if (const xcb_atom_t* s = values<xcb_atom_t>(state, n)) {
            for (int k = 0; k < n; ++k) {
                if (s[k] == ewmh_._NET_WM_STATE_HIDDEN)
                    raw.stateHidden = true;
                else if (s[k] == ewmh_._NET_WM_STATE_ABOVE)
                    raw.client.above = true;
                else if (s[k] == ewmh_._NET_WM_STATE_FULLSCREEN)
                    raw.client.fullScreen = true;
            }
        }
        raw.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
}

// Expects the first entry of the window's type list. The three kinds of menu are treated as one,
// and a type not named here becomes Other.
X11Connection::Type X11Connection::typeOf(xcb_atom_t first) const
{
    if (first == ewmh_._NET_WM_WINDOW_TYPE_NORMAL)
        return Type::Normal;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_DIALOG)
        return Type::Dialog;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_UTILITY)
        return Type::Utility;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_DOCK)
        return Type::Dock;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP)
        return Type::Desktop;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_TOOLBAR)
        return Type::Toolbar;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_MENU || first == ewmh_._NET_WM_WINDOW_TYPE_DROPDOWN_MENU
        || first == ewmh_._NET_WM_WINDOW_TYPE_POPUP_MENU)
        return Type::Menu;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_SPLASH)
        return Type::Splash;
    if (first == ewmh_._NET_WM_WINDOW_TYPE_NOTIFICATION)
        return Type::Notification;
    return Type::Other;
}

// Gives 0 when no window is active or the connection is down. The inner block releases the table
// before the direct read, which does not need it.
xcb_window_t X11Connection::activeWindow()
{
    if (!ok())
        return 0;
    {
        std::lock_guard table(tableMutex_);
        if (catchUpTable())
            return active_;
    }
    auto value = cardinal(take(connection_, ask(connection_, root_, ewmh_._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW)));
    return value.value_or(0);
}

// No value means that the window manager publishes no current desktop or that the connection is
// down. A value of 0 is the first desktop.
std::optional<quint32> X11Connection::currentDesktop()
{
    if (!ok())
        return std::nullopt;
    {
        std::lock_guard table(tableMutex_);
        if (catchUpTable())
            return desktop_;
    }
    return cardinal(take(connection_, ask(connection_, root_, ewmh_._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL)));
}

// Answers from the table alone, without a round trip and without taking in waiting notices. It
// gives no value for a window the table does not hold or whose frame is to be found again. For a
// window without a frame the answer is the window itself; topLevel() asks the server instead.
std::optional<xcb_window_t> X11Connection::knownFrame(xcb_window_t window)
{
    std::lock_guard table(tableMutex_);
    const auto it = table_.find(window);
    if (it == table_.end() || it->second.reframe || it->second.frame == XCB_WINDOW_NONE)
        return std::nullopt;
    return it->second.frame;
}

// Requests carry the source indication 2 (a pager): the user asked for it through us, so the
// window manager applies no focus-stealing prevention.
void X11Connection::activate(xcb_window_t window)
{
    if (!ok())
        return;
    {
        std::lock_guard lock(iconifyingMutex_);
        // A pending iconify request no longer counts from here on. Otherwise finish() could report
        // the window as hidden for up to a second after it was brought back.
        iconifying_.erase(window);
    }
    // A window on another desktop: that desktop comes first, as not every window
    // manager follows an activation there by itself.
    std::optional<uint32_t> desktop, current;
    std::unique_lock table(tableMutex_);
    if (catchUpTable()) {
        // Both as the table knows them (its window's desktop is read when it changes).
        const std::vector<Raw> known = tracked({ window }, false);
        // Nothing comes back for a window that has gone. The desktop is then left as it is, and
        // the activation request is still sent.
        if (!known.empty())
            desktop = known.front().desktop;
        current = desktop_;
        table.unlock();
    } else {
        table.unlock();
        auto desktopCookie = ask(connection_, window, ewmh_._NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        auto currentCookie = ask(connection_, root_, ewmh_._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        desktop = cardinal(take(connection_, desktopCookie));
        current = cardinal(take(connection_, currentCookie));
    }
    // With the window on desktop 2 and desktop 0 showing, the switch is sent first and the
    // activation after it. A window shown on all desktops needs no switch.
    if (desktop && current && *desktop != 0xFFFFFFFFu && *desktop != *current)
        xcb_ewmh_request_change_current_desktop(&ewmh_, screenNumber_, *desktop, XCB_CURRENT_TIME);
    xcb_ewmh_request_change_active_window(
        &ewmh_, screenNumber_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(connection_);
}

// No sibling is named, so the window goes above all the others as far as the window manager
// allows. xcb buffers requests and no reply is awaited here, so it is the flush that sends this
// one. The new order comes back later as a change of the root's stacking list.
void X11Connection::raise(xcb_window_t window)
{
    if (!ok())
        return;
    xcb_ewmh_request_restack_window(&ewmh_, screenNumber_, window, XCB_NONE, XCB_STACK_MODE_ABOVE);
    xcb_flush(connection_);
}

void X11Connection::close(xcb_window_t window)
{
    if (!ok())
        return;
    xcb_ewmh_request_close_window(&ewmh_, screenNumber_, window, XCB_CURRENT_TIME, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    xcb_flush(connection_);
}

// Asks for the window to be minimised and waits up to patience seconds for it to show as hidden.
// With a patience of 0 it returns right after sending. The wait running out is not reported; the
// request is still on its way then.
void X11Connection::iconify(xcb_window_t window, double patience)
{
    if (!ok() || !wmChangeState_)
        return;
    {
        std::lock_guard lock(iconifyingMutex_);
        const auto now = std::chrono::steady_clock::now();
        // Clears out requests older than a second, so the map does not grow with windows nobody
        // asks about again.
        std::erase_if(iconifying_, [&](const auto& entry) { return now - entry.second.at > std::chrono::seconds(1); });
        // Noted before the message is sent, so a lookup on another thread already sees the window
        // as hidden while the window manager has yet to act.
        iconifying_[window] = Iconifying { now, false };
    }
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = wmChangeState_;
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    // ICCCM has this message sent to the root with these two event masks. The window manager
    // selects them there, so it is the one that receives it.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
    // Once the window manager shows it hidden, its own state answers whether it
    // is: someone else may bring the window back (an activation from a pager)
    // within the second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    while (std::chrono::steady_clock::now() < until) {
        if (hiddenState(window)) {
            // Called for its side effect: it notes that the window was seen hidden, and from then
            // on the window manager's state decides again.
            iconifying(window, true);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether we asked for the window to be iconified in the last second and have not
// asked for it back since; `seenHidden` notes that the window manager has hidden it.
bool X11Connection::iconifying(xcb_window_t window, bool seenHidden)
{
    std::lock_guard lock(iconifyingMutex_);
    const auto it = iconifying_.find(window);
    if (it == iconifying_.end())
        return false;
    // Old entries are removed when they are looked at. A request made 0.4 seconds ago still
    // counts; one made 1.2 seconds ago is erased here and no longer does.
    if (std::chrono::steady_clock::now() - it->second.at > std::chrono::seconds(1)) {
        iconifying_.erase(it);
        return false;
    }
    // Once set, this stays set for the life of the request, even if the window is visible again at
    // the next look.
    it->second.shownHidden = it->second.shownHidden || seenHidden;
    return true;
}

std::optional<std::chrono::steady_clock::time_point> X11Connection::iconifyAsked(xcb_window_t window)
{
    // This first call drops a request that is over a second old. The lock is free between the two
    // steps, so another thread may erase the entry, which is why it is looked up once more below.
    if (!iconifying(window))
        return std::nullopt;
    std::lock_guard lock(iconifyingMutex_);
    const auto it = iconifying_.find(window);
    return it == iconifying_.end() ? std::nullopt : std::optional(it->second.at);
}

bool X11Connection::shownHidden(xcb_window_t window)
{
    std::lock_guard lock(iconifyingMutex_);
    const auto it = iconifying_.find(window);
    return it != iconifying_.end() && it->second.shownHidden;
}

// Asks the server directly, past the table and its lock, so the waiting loops in iconify() and
// deiconify() see each change as soon as it is made. Each call costs one round trip.
bool X11Connection::hiddenState(xcb_window_t window)
{
    int count = 0;
    const Property state = take(connection_, ask(connection_, window, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 64));
    const xcb_atom_t* atoms = values<xcb_atom_t>(state, count);
    return atoms && std::find(atoms, atoms + count, ewmh_._NET_WM_STATE_HIDDEN) != atoms + count;
}

// Not a map request: window managers take one for an iconified window as the
// wish to activate it, and a window the window manager already shows as iconic
// may still be mapped for a moment, when a map request does nothing at all. The
// state request queues behind an iconify request sent before it, and it leaves
// alone a window its application has withdrawn meanwhile.
bool X11Connection::deiconify(xcb_window_t window, double patience)
{
    if (!ok())
        return false;
    {
        std::lock_guard lock(iconifyingMutex_);
        // As in activate(), an earlier iconify request must stop counting before the window is
        // asked back, or lookups would go on showing it as hidden.
        iconifying_.erase(window);
    }
    xcb_ewmh_request_change_wm_state(&ewmh_, screenNumber_, window, XCB_EWMH_WM_STATE_REMOVE,
        ewmh_._NET_WM_STATE_HIDDEN, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    xcb_flush(connection_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    // The state is checked before the first sleep, so a window that is already visible returns
    // true at once. If it stays hidden for the whole patience, activation is tried instead and the
    // result is false.
    while (hiddenState(window)) {
        if (std::chrono::steady_clock::now() >= until) {
            activate(window);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace {
// The protocol carries positions as 16-bit signed numbers and sizes as 16-bit
// unsigned ones that must not be 0; window managers add their decorations to
// the size, so it stays well inside the signed range too.
int16_t clampPosition(int value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}
// A frame asked to be smaller than its decorations gives a negative size: a height of 20 less 35
// for title bar and edge is -15, which becomes 1. At the other end 40000 becomes 32767.
uint32_t clampSize(int value)
{
    return uint32_t(std::clamp(value, 1, 32767));
}
} // namespace

// Gravity north-west: the position is where the frame's top-left corner goes,
// whatever decorations the window manager puts around the client.
void X11Connection::moveResize(
    xcb_window_t window, std::optional<QPoint> position, std::optional<QSize> size, const QMargins& extents)
{
    if (!ok() || (!position && !size))
        return;
    // The window manager acts on the fields whose flags are set, so the zeros in the others have
    // no effect. That is how a move leaves the size alone and a resize the position.
    xcb_ewmh_moveresize_window_opt_flags_t flags = xcb_ewmh_moveresize_window_opt_flags_t(0);
    uint32_t x = 0, y = 0, width = 0, height = 0;
    if (position) {
        flags = xcb_ewmh_moveresize_window_opt_flags_t(
            flags | XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y);
        // Negative positions are valid, for a window partly off the screen to the left or top. -5
        // is widened with its sign to 0xFFFFFFFB, which reads as -5 again at the other end.
        x = uint32_t(int32_t(clampPosition(position->x())));
        y = uint32_t(int32_t(clampPosition(position->y())));
    }
    if (size) {
        flags = xcb_ewmh_moveresize_window_opt_flags_t(
            flags | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
        // The caller gives the size of the outer frame, but the request carries that of the
        // client, so the decorations come off. With extents of 5, 5, 30 and 5, a frame of 810x635
        // asks for 800x600, the reverse of what place() adds.
        width = clampSize(size->width() - extents.left() - extents.right());
        height = clampSize(size->height() - extents.top() - extents.bottom());
    }
    xcb_ewmh_request_moveresize_window(&ewmh_, screenNumber_, window, XCB_GRAVITY_NORTH_WEST,
        XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags, x, y, width, height);
    xcb_flush(connection_);
}

bool X11Connection::publishesAllowedActions()
{
    if (!ok())
        return false;
    // Only a yes is remembered, so the property is read again at each call until a window manager
    // announces the feature.
    if (allowedActions_)
        return true;
    Property supported = take(connection_, ask(connection_, root_, ewmh_._NET_SUPPORTED, XCB_ATOM_ATOM, 1024));
    int count = 0;
    const xcb_atom_t* atoms = values<xcb_atom_t>(supported, count);
    for (int i = 0; atoms && i < count; ++i) {
        if (atoms[i] == ewmh_._NET_WM_ALLOWED_ACTIONS) {
            allowedActions_ = true;
            return true;
        }
    }
    // A window manager that starts later may still say so.
    return false;
}

// Reads a text property of the root by its name. The 1 in the atom request means that an unknown
// name is not created, so asking leaves no trace at the server. Up to 4096 bytes are copied out of
// the reply; absent, empty and non-text properties all give an empty result.
QByteArray X11Connection::rootText(const char* name)
{
    if (!ok())
        return {};
    Owned<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, uint16_t(strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    const Property value = take(connection_, ask(connection_, root_, atom->atom, XCB_ATOM_ANY, 1024));
    if (!value || value->format != 8)
        return {};
    return QByteArray(
        static_cast<const char*>(xcb_get_property_value(value.reply)), xcb_get_property_value_length(value.reply));
}

// Climbs from the window to the root's child that holds it, with one round trip a level and at
// most 16 of them. Unlike findFrames() it neither uses nor changes the table. If a step fails, it
// returns the window reached so far, at worst the one it was given.
xcb_window_t X11Connection::topLevel(xcb_window_t window)
{
    if (!ok())
        return window;
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Owned<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
    return current;
}

bool X11Connection::catchUp(double seconds)
{
    const bool answered = waitForWindowManager(seconds);
    // What the window manager did meanwhile is heard only after another round trip.
    std::lock_guard table(tableMutex_);
    // Inside a running pass catchUpTable() would otherwise hold its earlier sync to be enough, and
    // a lookup right after a move would still give the old frame. This is done after a time-out
    // too.
    syncedAt_.reset();
    return answered;
}

// Uses the request for frame extents as a marker in the window manager's queue. When it answers by
// writing that property on our window, it has come past the requests sent before. False means that
// it offers no such request, that time ran out, or that a connection failed.
bool X11Connection::waitForWindowManager(double seconds)
{
    if (!ok() || !ewmhReady_)
        return false;
    // One caller waits at a time, so an answer that arrives belongs to the request of the one
    // waiting and not to another thread's.
    std::lock_guard lock(echoMutex_);
    if (!echo_) {
        echo_ = std::make_unique<Echo>();
        Property supported = take(connection_, ask(connection_, root_, ewmh_._NET_SUPPORTED, XCB_ATOM_ATOM, 1024));
        int count = 0;
        const xcb_atom_t* atoms = values<xcb_atom_t>(supported, count);
        for (int i = 0; atoms && i < count; ++i)
            echo_->supported = echo_->supported || atoms[i] == ewmh_._NET_REQUEST_FRAME_EXTENTS;
        if (!echo_->supported)
            return false;
        echo_->listener = xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), nullptr);
        if (xcb_connection_has_error(echo_->listener)) {
            echo_->supported = false;
            return false;
        }
        // Never mapped: the window manager only writes the extents it would give it.
        echo_->window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, echo_->window, root_, -10, -10, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The window was made on the other connection. This round trip makes sure that it exists
        // at the server before the listener asks for its events.
        Owned<xcb_get_input_focus_reply_t> created(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(echo_->listener, echo_->window, XCB_CW_EVENT_MASK, &mask);
        // A second round trip, now on the listener, so the event selection is in force before the
        // first request goes out. An answer written earlier would go unheard.
        Owned<xcb_get_input_focus_reply_t> selected(
            xcb_get_input_focus_reply(echo_->listener, xcb_get_input_focus(echo_->listener), nullptr));
    }
    if (!echo_->supported)
        return false;
    // An answer to an earlier request that came too late is no answer to this one.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(echo_->listener))
        std::free(stale);
    // Sent on the connection that sent the moves, so the window manager gets it after them.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = echo_->window;
    event.type = ewmh_._NET_REQUEST_FRAME_EXTENTS;
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(qint64(seconds * 1e6));
    const int fd = xcb_get_file_descriptor(echo_->listener);
    // xcb may already have read the answer from the socket into its own queue, and poll would then
    // see nothing to wait for. So the queue is emptied before each wait.
    while (true) {
        while (xcb_generic_event_t* next = xcb_poll_for_event(echo_->listener)) {
            const bool answer = (next->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(next)->window == echo_->window
                && reinterpret_cast<xcb_property_notify_event_t*>(next)->atom == ewmh_._NET_FRAME_EXTENTS;
            std::free(next);
            if (answer)
                return true;
        }
        // A closed connection leaves its socket readable, and poll would return at once each time.
        // Without this check the loop would spin until the deadline.
        if (xcb_connection_has_error(echo_->listener))
            return false;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so 0.7 ms left counts as none. It also keeps
        // a negative number from poll, which would take it as a wait without end.
        if (left.count() <= 0)
            return false;
        pollfd watch { fd, POLLIN, 0 };
        ::poll(&watch, 1, int(left.count()));
    }
}
