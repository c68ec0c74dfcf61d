#pragma once

// Where windows really stand, as the X server reports it to a connection of the
// benchmark's own, on a thread of its own: it follows the root's client list and
// the structure changes of every managed window, and after each change reads that
// window's frame back (the client's place on the root window grown by
// _NET_FRAME_EXTENTS) and whether it is shown. Nothing of this runs on the main
// thread, whose time the benchmarks measure; each change only queues a call of
// `changed` there, which compares numbers. Waits wake on these changes, never on
// a sleep.
#include "MainThreadBusy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

class XWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Seen {
        QRect frame;
        bool shown = false;
        Clock::time_point listed; // when it came into the client list
        std::vector<std::pair<Clock::time_point, QRect>> history; // every frame read, in order
    };

    XWatch()
        : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_) || ::pipe(stop_) != 0)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        extents_ = atom("_NET_FRAME_EXTENTS");
        clientList_ = atom("_NET_CLIENT_LIST");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        relist();
        thread_ = std::thread([this] { run(); });
    }
    ~XWatch()
    {
        if (thread_.joinable()) {
            const char byte = 0;
            (void)!::write(stop_[1], &byte, 1);
            thread_.join();
        }
        if (stop_[0] >= 0) {
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        xcb_disconnect(c_);
    }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool ok() const { return thread_.joinable(); }

    // Called on the main thread (queued) after every change the server reported.
    std::function<void()> changed;

    bool has(xcb_window_t window) const
    {
        std::lock_guard lock(mutex_);
        return seen_.contains(window);
    }
    Seen seen(xcb_window_t window) const
    {
        std::lock_guard lock(mutex_);
        return seen_.value(window);
    }
    QList<xcb_window_t> windows() const
    {
        std::lock_guard lock(mutex_);
        return seen_.keys();
    }
    // Whether every window stands as `expected` says: a frame (give or take a
    // point) and shown, or no frame and not shown.
    bool standing(const QHash<xcb_window_t, std::optional<QRect>>& expected) const
    {
        std::lock_guard lock(mutex_);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const auto found = seen_.constFind(it.key());
            if (found == seen_.cend())
                return false;
            if (!*it) {
                if (found->shown)
                    return false;
                continue;
            }
            const QRect& want = **it;
            const QRect& have = found->frame;
            if (!found->shown || std::abs(have.x() - want.x()) > 1 || std::abs(have.y() - want.y()) > 1
                || std::abs(have.width() - want.width()) > 1 || std::abs(have.height() - want.height()) > 1)
                return false;
        }
        return true;
    }

    // Runs the event loop until `done` holds, asking it after every change the
    // server reported and after every turn that ends with the loop going idle
    // without one. False when `seconds` passed first.
    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        if (done())
            return true;
        QEventLoop loop;
        bool met = false;
        const std::function<void()> before = changed;
        changed = [&] {
            if (!met && done()) {
                met = true;
                loop.quit();
            }
        };
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        changed();
        if (!met)
            loop.exec();
        changed = before;
        return met;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The client list again: new windows are followed and read, gone ones dropped.
    void relist()
    {
        std::vector<xcb_window_t> list;
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            list.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        const Clock::time_point now = Clock::now();
        std::vector<xcb_window_t> fresh;
        {
            std::lock_guard lock(mutex_);
            for (xcb_window_t window : list)
                if (!seen_.contains(window))
                    fresh.push_back(window);
            QHash<xcb_window_t, Seen> kept;
            for (xcb_window_t window : list)
                if (seen_.contains(window))
                    kept.insert(window, seen_.value(window));
            seen_ = std::move(kept);
            for (xcb_window_t window : fresh)
                seen_[window].listed = now;
        }
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        for (xcb_window_t window : fresh)
            xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        read(fresh);
    }

    // The frames of these windows, in one batch of requests.
    void read(const std::vector<xcb_window_t>& windows)
    {
        struct Cookies {
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
            xcb_get_property_cookie_t extents;
            xcb_get_window_attributes_cookie_t attributes;
        };
        std::vector<Cookies> cookies;
        cookies.reserve(windows.size());
        for (xcb_window_t window : windows)
            cookies.push_back({ xcb_get_geometry(c_, window), xcb_translate_coordinates(c_, window, root_, 0, 0),
                xcb_get_property(c_, 0, window, extents_, XCB_ATOM_CARDINAL, 0, 4),
                xcb_get_window_attributes(c_, window) });
        for (size_t i = 0; i < windows.size(); ++i) {
            auto* geometry = xcb_get_geometry_reply(c_, cookies[i].geometry, nullptr);
            auto* origin = xcb_translate_coordinates_reply(c_, cookies[i].origin, nullptr);
            auto* extents = xcb_get_property_reply(c_, cookies[i].extents, nullptr);
            auto* attributes = xcb_get_window_attributes_reply(c_, cookies[i].attributes, nullptr);
            if (geometry && origin && attributes) {
                QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
                const int border = geometry->border_width;
                frame.adjust(-border, -border, border, border);
                if (extents && extents->format == 32 && xcb_get_property_value_length(extents) >= 16) {
                    const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents));
                    frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3])); // left, right, top, bottom
                }
                std::lock_guard lock(mutex_);
                if (auto it = seen_.find(windows[i]); it != seen_.end()) {
                    it->frame = frame;
                    it->shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                    if (it->history.empty() || it->history.back().second != frame)
                        it->history.emplace_back(Clock::now(), frame);
                }
            }
            std::free(geometry);
            std::free(origin);
            std::free(extents);
            std::free(attributes);
        }
    }

    void run()
    {
        const int fd = xcb_get_file_descriptor(c_);
        xcb_generic_event_t* pending = nullptr;
        while (true) {
            bool relisting = false;
            std::vector<xcb_window_t> touched;
            while (xcb_generic_event_t* event = pending ? std::exchange(pending, nullptr) : xcb_poll_for_event(c_)) {
                switch (event->response_type & 0x7f) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto* notice = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notice->window == root_ && notice->atom == clientList_)
                        relisting = true;
                    else if (notice->atom == extents_)
                        touched.push_back(notice->window);
                    break;
                }
                case XCB_CONFIGURE_NOTIFY:
                    touched.push_back(reinterpret_cast<xcb_configure_notify_event_t*>(event)->window);
                    break;
                case XCB_MAP_NOTIFY:
                    touched.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
                    break;
                case XCB_UNMAP_NOTIFY:
                    touched.push_back(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                    break;
                case XCB_REPARENT_NOTIFY:
                    touched.push_back(reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window);
                    break;
                default:
                    break;
                }
                std::free(event);
            }
            if (relisting)
                relist();
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            if (!touched.empty())
                read(touched);
            if (relisting || !touched.empty()) {
                QMetaObject::invokeMethod(
                    &context_,
                    [this] {
                        const NotBusy mine;
                        if (changed)
                            changed();
                    },
                    Qt::QueuedConnection);
            }
            if (xcb_connection_has_error(c_))
                return;
            // The replies just read may have brought events along.
            pending = xcb_poll_for_queued_event(c_);
            if (!pending) {
                pollfd watch[2] = { { fd, POLLIN, 0 }, { stop_[0], POLLIN, 0 } };
                xcb_flush(c_);
                if (::poll(watch, 2, -1) < 0 && errno != EINTR)
                    return;
                if (watch[1].revents)
                    return;
            }
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t extents_ = XCB_ATOM_NONE, clientList_ = XCB_ATOM_NONE;
    int stop_[2] = { -1, -1 };
    QObject context_; // the main thread's calls end with the watch
    mutable std::mutex mutex_;
    QHash<xcb_window_t, Seen> seen_;
    std::thread thread_;
};

} // namespace bench
