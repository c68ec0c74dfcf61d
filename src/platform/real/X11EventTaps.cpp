/*
 * Reports scrolling anywhere on the X screen to callbacks, tells whether the left button is down,
 * and passes text to be typed on to X11Typing. X11ScrollWatch keeps its own connection, whose
 * socket wakes read() through a QSocketNotifier; read() drains the queue, turns wheel buttons and
 * scroll valuators into ScrollEvents, then calls the handlers. Key events go through the same
 * loop, so a scroll event carries the modifiers held at its place in the stream. X11EventTaps and
 * the ScrollMonitors it hands out share ownership of the watch, and destroying a monitor ends the
 * calls to its handler.
 */
#include "platform/real/X11EventTaps.h"

#include "platform/HotKeys.h"
#include "platform/real/X11Connection.h"
#include "platform/real/X11HotKeys.h"
#include "platform/real/X11Typing.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace {
// Points of one wheel click, or of one increment of a scroll valuator.
constexpr double pointsPerClick = 10;

// A 32.32 fixed-point number. The fraction is unsigned and is added to a negative integral part
// too: integral -2 with frac 2147483648 gives -2 + 0.5 = -1.5.
double fixed(const xcb_input_fp3232_t& value)
{
    return double(value.integral) + double(value.frac) / 4294967296.0;
}

struct Axis {
    bool horizontal = false;
    // The valuator change that counts as one scroll step. readDevices() keeps it above zero, since
    // fromMotion() divides by it.
    double increment = 1;
};

// Filled from two device lists that share their ids, so an entry may be a touchpad without scroll
// axes; fromMotion() passes over those.
struct Device {
    std::map<uint16_t, Axis> axes; // valuator number → scroll axis
    bool touchpad = false;
};
} // namespace

// One connection that reads the raw events while at least one monitor exists.
class X11ScrollWatch : public QObject {
public:
    // Each early return leaves ok_ false, and the destructor still closes the connection:
    // xcb_connect() hands back an object to be disconnected even when it failed.
    X11ScrollWatch()
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_))
            return;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_input_id);
        if (!extension || !extension->present)
            return;
        // Generic events carry the major opcode of their extension; read() picks out the XInput
        // ones by it.
        opcode_ = extension->major_opcode;
        // The server has to be told which XInput version the client speaks before it serves XInput
        // 2 requests. Scroll valuators came with 2.1.
        auto* version = xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr);
        const bool recent = version && (version->major_version > 2 || version->minor_version >= 1);
        std::free(version);
        if (!recent)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // The request expects the mask words directly behind the header, so the two sit in one
        // struct. mask_len counts words of four bytes, hence 1.
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        // The master pointer's raw events, once each (their source names the
        // device); the changes of devices, which only all devices tell.
        Mask input {};
        input.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        input.head.mask_len = 1;
        input.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION
            | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
        Mask changes {};
        changes.head.deviceid = XCB_INPUT_DEVICE_ALL;
        changes.head.mask_len = 1;
        changes.bits = XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED;
        xcb_input_xi_select_events(c_, root_, 1, &input.head);
        xcb_input_xi_select_events(c_, root_, 1, &changes.head);
        xcb_flush(c_);
        readDevices();
        readModifierKeys();
        // The keys held now; from here on the key events keep it, in the order of
        // the scroll events.
        auto* pointer = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        // The low eight bits of the pointer mask are Shift, Lock, Control and Mod1 to Mod5, the
        // same bits modifierOf_ uses; the mouse buttons start above them.
        held_ = pointer ? pointer->mask & 0xff : 0;
        std::free(pointer);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read(); });
        ok_ = true;
    }
    ~X11ScrollWatch() override
    {
        // The notifier goes first because disconnecting closes the descriptor it watches.
        notifier_.reset();
        if (c_)
            xcb_disconnect(c_);
    }

    bool ok() const { return ok_; }

    struct Handler {
        std::function<void(const ScrollEvent&)> scroll;
        // Cleared when the monitor goes away, so that a batch already being handed out skips this
        // handler.
        bool alive = true;
    };
    // monitorScroll() adds to this list and the ScrollMonitor destructor takes out; both may
    // happen while read() is calling handlers, which is why it walks a copy.
    std::vector<std::shared_ptr<Handler>> handlers;

private:
    // Builds the table anew, at the start and whenever the server tells of a device change, so
    // that axes and increments of devices that are gone or altered do not linger.
    void readDevices()
    {
        devices_.clear();
        auto* reply = xcb_input_xi_query_device_reply(c_, xcb_input_xi_query_device(c_, XCB_INPUT_DEVICE_ALL), nullptr);
        if (reply) {
            for (auto info = xcb_input_xi_query_device_infos_iterator(reply); info.rem;
                 xcb_input_xi_device_info_next(&info)) {
                Device& device = devices_[info.data->deviceid];
                for (auto klass = xcb_input_xi_device_info_classes_iterator(info.data); klass.rem;
                     xcb_input_device_class_next(&klass)) {
                    if (klass.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL)
                        continue;
                    const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(klass.data);
                    // Only the size of the increment is kept, and a zero one becomes 1; the
                    // direction comes from the sign of each motion value.
                    const double increment = std::fabs(fixed(scroll->increment));
                    device.axes[scroll->number] = Axis { scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_HORIZONTAL,
                        increment > 0 ? increment : 1 };
                }
            }
            std::free(reply);
        }
        // Which devices are touchpads, the older device list says.
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, 8, "TOUCHPAD"), nullptr);
        // The atom is only looked up, not created. When no one has made it, no device can have
        // that type and the device list is not searched.
        const xcb_atom_t touchpad = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        auto* list = xcb_input_list_input_devices_reply(c_, xcb_input_list_input_devices(c_), nullptr);
        if (list && touchpad != XCB_ATOM_NONE) {
            for (auto it = xcb_input_list_input_devices_devices_iterator(list); it.rem; xcb_input_device_info_next(&it))
                if (it.data->device_type == touchpad)
                    devices_[it.data->device_id].touchpad = true;
        }
        std::free(list);
    }

    // Which key codes are which modifier (Shift, Lock, Control, Mod1 … Mod5).
    void readModifierKeys()
    {
        modifierOf_.clear();
        auto* reply = xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr);
        if (!reply)
            return;
        // The reply is eight rows of perModifier key codes, one row for each modifier, with 0 in
        // unused places. With 4 codes a row, index 9 is in row 2, which is Control, and its key
        // gets the bit 1 << 2 = 4.
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                if (const xcb_keycode_t code = codes[modifier * perModifier + k])
                    modifierOf_[code] = uint16_t(1u << modifier);
        std::free(reply);
    }

    // Keys that are no modifier leave held_ alone. Raw press and raw release share one struct in
    // xcb, so `down` tells them apart.
    void key(const xcb_input_raw_key_press_event_t* raw, bool down)
    {
        auto modifier = modifierOf_.find(xcb_keycode_t(raw->detail));
        if (modifier == modifierOf_.end())
            return;
        if (down)
            held_ |= modifier->second;
        else
            held_ &= uint16_t(~modifier->second);
    }

    // A wheel click of a device that has no scroll valuators (one that has them
    // reports the same movement through them).
    std::optional<ScrollEvent> fromButton(const xcb_input_raw_button_press_event_t* raw)
    {
        // The server makes these clicks up from a scroll valuator's movement; counting them as
        // well would report the same scroll twice.
        if (raw->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED)
            return std::nullopt;
        ScrollEvent event;
        switch (raw->detail) {
        case 4:
            event.deltaY = pointsPerClick;
            break;
        case 5:
            event.deltaY = -pointsPerClick;
            break;
        case 6:
            event.deltaX = pointsPerClick;
            break;
        case 7:
            event.deltaX = -pointsPerClick;
            break;
        default:
            return std::nullopt;
        }
        return event;
    }

    std::optional<ScrollEvent> fromMotion(const xcb_input_raw_motion_event_t* raw)
    {
        auto device = devices_.find(raw->sourceid);
        if (device == devices_.end() || device->second.axes.empty())
            return std::nullopt;
        // xcb gives raw motion and raw button events the same struct, so the button accessors read
        // a motion event too.
        const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
        const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues_raw(raw);
        ScrollEvent event;
        bool scrolled = false;
        int index = 0;
        for (int word = 0; word < raw->valuators_len; ++word) {
            for (int bit = 0; bit < 32; ++bit) {
                if (!(mask[word] & (1u << bit)))
                    continue;
                const uint16_t number = uint16_t(word * 32 + bit);
                // The values are packed: there is one for each set bit in the mask and none for
                // the clear ones. The index must therefore move on even for a valuator that is no
                // scroll axis. With bits 0 and 3 set, valuator 3 has the second value.
                const double value = fixed(values[index++]);
                auto axis = device->second.axes.find(number);
                if (axis == device->second.axes.end() || value == 0)
                    continue;
                // The valuators grow when the view scrolls right or down, which
                // moves the content the other way.
                const double points = -value / axis->second.increment * pointsPerClick;
                (axis->second.horizontal ? event.deltaX : event.deltaY) += points;
                scrolled = true;
            }
        }
        if (!scrolled)
            return std::nullopt;
        event.precise = device->second.touchpad;
        return event;
    }

    // Empties the whole queue before any handler runs, so handlers see the oldest event first and
    // find the device and modifier tables settled.
    void read()
    {
        std::vector<ScrollEvent> events;
        const auto withKeys = [this](std::optional<ScrollEvent> event) {
            if (event)
                event->modifiers = X11HotKeys::carbonModifiers(held_);
            return event;
        };
        while (xcb_generic_event_t* generic = xcb_poll_for_event(c_)) {
            // The top bit only marks events another client sent, so it is masked off before the
            // type is compared.
            if ((generic->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(generic);
                if (ge->extension == opcode_) {
                    std::optional<ScrollEvent> event;
                    if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                        event = withKeys(fromButton(reinterpret_cast<xcb_input_raw_button_press_event_t*>(generic)));
                    else if (ge->event_type == XCB_INPUT_RAW_MOTION)
                        event = withKeys(fromMotion(reinterpret_cast<xcb_input_raw_motion_event_t*>(generic)));
                    else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE)
                        key(reinterpret_cast<xcb_input_raw_key_press_event_t*>(generic),
                            ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
                    else if (ge->event_type == XCB_INPUT_HIERARCHY || ge->event_type == XCB_INPUT_DEVICE_CHANGED)
                        readDevices();
                    if (event)
                        events.push_back(*event);
                }
            }
            std::free(generic);
        }
        if (xcb_connection_has_error(c_)) {
            // A broken connection leaves its socket readable, and the notifier would fire without
            // end.
            notifier_->setEnabled(false);
            return;
        }
        if (events.empty())
            return;
        // The copy keeps each Handler and its function alive while it runs, even if the call
        // destroys its own monitor. A handler added during the calls hears nothing of this batch.
        const auto reached = handlers;
        for (const ScrollEvent& event : events) {
            for (const auto& handler : reached)
                if (handler->alive)
                    handler->scroll(event);
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t opcode_ = 0;
    bool ok_ = false;
    std::map<uint16_t, Device> devices_;
    std::map<xcb_keycode_t, uint16_t> modifierOf_; // key code → its modifier bit
    uint16_t held_ = 0; // the modifier bits held, as the key events tell
    std::unique_ptr<QSocketNotifier> notifier_;
};

namespace {
class ScrollMonitor : public EventMonitor {
public:
    ScrollMonitor(std::shared_ptr<X11ScrollWatch> watch, std::shared_ptr<X11ScrollWatch::Handler> handler)
        : watch_(std::move(watch))
        , handler_(std::move(handler))
    {
    }
    ~ScrollMonitor() override
    {
        // Clearing the flag stops calls from a copy of the list that read() may be walking;
        // erasing keeps the handler out of later batches.
        handler_->alive = false;
        auto& list = watch_->handlers;
        list.erase(std::remove(list.begin(), list.end(), handler_), list.end());
    }

private:
    std::shared_ptr<X11ScrollWatch> watch_;
    std::shared_ptr<X11ScrollWatch::Handler> handler_;
};
} // namespace

X11EventTaps::X11EventTaps() = default;

// Asks the server on each call, which costs a round trip. Without a connection or a reply the
// button counts as up.
bool X11EventTaps::leftButtonDown()
{
    const std::shared_ptr<X11Connection> x = X11Connection::shared();
    if (!x->ok())
        return false;
    auto* pointer = xcb_query_pointer_reply(x->raw(), xcb_query_pointer(x->raw(), x->root()), nullptr);
    const bool down = pointer && (pointer->mask & XCB_BUTTON_MASK_1);
    std::free(pointer);
    return down;
}
// Defined here because the header only declares X11Typing, and unique_ptr needs the whole type to
// delete it.
X11EventTaps::~X11EventTaps() = default;

// The watch is made for the first monitor and shared by later ones; one that could not be set up
// is tried afresh on the next call. Returns null when there is still none. Calls last as long as
// the returned monitor.
std::unique_ptr<EventMonitor> X11EventTaps::monitorScroll(std::function<void(const ScrollEvent&)> handler)
{
    if (!watch_ || !watch_->ok())
        watch_ = std::make_shared<X11ScrollWatch>();
    if (!watch_->ok())
        return nullptr;
    auto entry = std::make_shared<X11ScrollWatch::Handler>();
    entry->scroll = std::move(handler);
    watch_->handlers.push_back(entry);
    return std::make_unique<ScrollMonitor>(watch_, std::move(entry));
}

// The typist is made when first needed and replaced when it is no longer available. The pointer
// stays owned by typing_, so callers fetch it anew each time rather than keep it.
X11Typing* X11EventTaps::typing()
{
    if (!typing_ || !typing_->available())
        typing_ = std::make_unique<X11Typing>();
    return typing_->available() ? typing_.get() : nullptr;
}

bool X11EventTaps::mayPost()
{
    return typing() != nullptr;
}

bool X11EventTaps::typeText(qint32 pid, const QString& text)
{
    X11Typing* typist = typing();
    return typist && typist->type(pid, text);
}
