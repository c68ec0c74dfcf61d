#include "platform/real/X11Selection.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

} // namespace

X11Selection::X11Selection(const QByteArray& display)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    root_ = screens.data->root;
    clipboard_ = atom("CLIPBOARD");
    incr_ = atom("INCR");
    targets_ = atom("TARGETS");
    property_ = atom("DELVANE_CLIPBOARD");
}

X11Selection::~X11Selection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11Selection::ok() const
{
    return connection_ && !xcb_connection_has_error(connection_) && root_ && clipboard_ && property_;
}

xcb_atom_t X11Selection::atom(const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool X11Selection::owned()
{
    if (!ok())
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

xcb_generic_event_t* X11Selection::waitFor(xcb_window_t window, uint8_t kind, double deadline)
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == kind && kind == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window)
                return event;
            if (type == kind && kind == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->window == window && change->atom == property_ && change->state == XCB_PROPERTY_NEW_VALUE)
                    return event;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_))
            return nullptr;
        const double left = deadline - now();
        if (left <= 0)
            return nullptr;
        pollfd entry { xcb_get_file_descriptor(connection_), POLLIN, 0 };
        ::poll(&entry, 1, int(std::ceil(left * 1000)));
    }
}

X11Selection::Read X11Selection::read(const QByteArray& target, qint64 limit)
{
    if (!ok())
        return {};
    const xcb_atom_t wanted = atom(target);
    if (wanted == XCB_ATOM_NONE)
        return {};
    // A window for this transfer alone: whatever the owner still sends after we
    // gave up goes to a window that is gone.
    const xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_convert_selection(connection_, window, clipboard_, wanted, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);

    Read result;
    if (Reply<xcb_generic_event_t> event { waitFor(window, XCB_SELECTION_NOTIFY, now() + seconds) }) {
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
        result = notify->property == XCB_ATOM_NONE ? Read { Status::Missing, {} } : fetch(window, property_, limit);
    }
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
    return result;
}

X11Selection::Read X11Selection::fetch(xcb_window_t window, xcb_atom_t property, qint64 limit)
{
    // Nothing of the value yet: its type, and in bytes_after its whole length.
    Reply<xcb_get_property_reply_t> head(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!head)
        return {};
    if (head->type == XCB_ATOM_NONE)
        return { Status::Missing, {} };
    if (head->type == incr_) {
        Reply<xcb_get_property_reply_t> bound(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, incr_, 0, 1), nullptr));
        if (!bound || xcb_get_property_value_length(bound.get()) < 4)
            return {};
        const quint32 lowerBound = *static_cast<const quint32*>(xcb_get_property_value(bound.get()));
        return incremental(window, property, lowerBound, limit);
    }
    if (qint64(head->bytes_after) > limit)
        return { Status::TooLarge, {} };
    Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(connection_,
        xcb_get_property(connection_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (head->bytes_after + 3) / 4),
        nullptr));
    if (!value)
        return {};
    const int length = xcb_get_property_value_length(value.get());
    return { Status::Taken, QByteArray(static_cast<const char*>(xcb_get_property_value(value.get())), length) };
}

X11Selection::Read X11Selection::incremental(xcb_window_t window, xcb_atom_t property, quint32 lowerBound, qint64 limit)
{
    // The owner says at least this much will come.
    if (qint64(lowerBound) > limit)
        return { Status::TooLarge, {} };
    // Deleting the property asks for the first part; each part read and deleted
    // asks for the next, until an empty one ends the transfer.
    xcb_delete_property(connection_, window, property);
    xcb_flush(connection_);
    QByteArray data;
    for (;;) {
        Reply<xcb_generic_event_t> event { waitFor(window, XCB_PROPERTY_NOTIFY, now() + seconds) };
        if (!event)
            return {};
        Reply<xcb_get_property_reply_t> head(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        if (!head)
            return {};
        if (data.size() + qint64(head->bytes_after) > limit)
            return { Status::TooLarge, {} };
        Reply<xcb_get_property_reply_t> part(xcb_get_property_reply(connection_,
            xcb_get_property(
                connection_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (head->bytes_after + 3) / 4),
            nullptr));
        xcb_flush(connection_);
        if (!part)
            return {};
        const int length = xcb_get_property_value_length(part.get());
        if (length == 0)
            return { Status::Taken, data };
        data.append(static_cast<const char*>(xcb_get_property_value(part.get())), length);
    }
}

QStringList X11Selection::targets()
{
    const Read list = read("TARGETS", 64 * 1024);
    if (list.status != Status::Taken)
        return {};
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.data.constData());
    const qsizetype count = list.data.size() / qsizetype(sizeof(xcb_atom_t));
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        cookies.push_back(xcb_get_atom_name(connection_, atoms[i]));
    QStringList names;
    for (xcb_get_atom_name_cookie_t cookie : cookies) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}
