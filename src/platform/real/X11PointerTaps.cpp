/*
 * Watches the pointer from a thread with its own X connection and passes each event it reports to
 * a callback. Raw XInput events tell of moves and of presses no grab took; a tap adds passive
 * button grabs, which freeze the pointer until the callback's verdict swallows the press or
 * replays it to the window below. held_ and watchingLeft_ record which of the two routes owns the
 * current press, so that drags and releases follow the same one. The constructor finishes all
 * setup before the thread starts, and the destructor stops the thread before it touches the
 * connection again.
 */
#include "platform/real/X11PointerTaps.h"

#include "platform/HotKeys.h"
#include "platform/real/X11HotKeys.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
// Points of one wheel click.
constexpr double pointsPerClick = 10;

constexpr uint16_t gestureMask = XCB_MOD_MASK_4 | XCB_MOD_MASK_1; // ⌃⌥
constexpr uint16_t numLockMask = XCB_MOD_MASK_2;

// Whether the grab of ⌃⌥ takes a press with these modifiers.
bool gestureModifiers(uint16_t mask)
{
    // Shift and the locks make no difference, since grab() covers them: 0x48 and 0x49 (with Shift)
    // pass, while 0x4C (with Control) does not.
    return (mask & gestureMask) == gestureMask && !(mask & XCB_MOD_MASK_CONTROL);
}

// Between the start of the thread and its join, only that thread uses the connection and the press
// state, which is why neither has a lock. The callback runs on it too.
class X11PointerThread : public PointerTap {
public:
    X11PointerThread(std::function<PointerVerdict(const PointerEvent&)> decide, bool grabbing)
        : decide_(std::move(decide))
        , grabbing_(grabbing)
    {
        // xcb_connect returns an object even on failure, which still has to be disconnected. Every
        // early return here leaves ok_ false and the cleanup to the destructor.
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        if (!selectRaw())
            return;
        if (grabbing_) {
            // click() depends on XTest, so a tap is refused without it, even where the grabs would
            // succeed.
            const xcb_query_extension_reply_t* test = xcb_get_extension_data(c_, &xcb_test_id);
            if (!test || !test->present || !grab())
                return;
        }
        if (pipe(wake_) != 0)
            return;
        thread_ = std::thread([this] { run(); });
        ok_ = true;
    }

    ~X11PointerThread() override
    {
        if (thread_.joinable()) {
            const char byte = 1;
            // The byte wakes poll() in run(), which otherwise waits without a timeout. The join
            // then waits for a callback in progress, so the tap must not be destroyed from inside
            // its own callback.
            [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0)
                close(fd);
        if (c_) {
            // The grabs end with the connection; the ungrab says so at once.
            if (!xcb_connection_has_error(c_)) {
                xcb_ungrab_button(c_, XCB_BUTTON_INDEX_ANY, root_, XCB_MOD_MASK_ANY);
                xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
                // The reply is of no interest: waiting for it makes the server work through the
                // ungrabs before the connection closes.
                free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            }
            xcb_disconnect(c_);
        }
    }

    bool ok() const { return ok_; }

private:
    bool selectRaw()
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_input_id);
        if (!extension || !extension->present)
            return false;
        opcode_ = extension->major_opcode;
        // The server expects a client to announce its XInput 2 version before it uses other
        // requests of that version.
        auto* version = xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr);
        const bool recent = version && (version->major_version > 2 || version->minor_version >= 2);
        std::free(version);
        if (!recent)
            return false;
        // The request reads the mask bits straight after the header, so the two must lie next to
        // each other; mask_len counts units of four bytes.
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        Mask input {};
        input.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        input.head.mask_len = 1;
        input.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        xcb_input_xi_select_events(c_, root_, 1, &input.head);
        return true;
    }

    // A passive grab matches its modifiers exactly, so each lock state needs its own. From 0x48
    // come 0x48, 0x4A (Caps Lock), 0x58 (Num Lock) and 0x5A (both).
    static std::vector<uint16_t> lockVariants(uint16_t base)
    {
        return { base, uint16_t(base | XCB_MOD_MASK_LOCK), uint16_t(base | numLockMask),
            uint16_t(base | XCB_MOD_MASK_LOCK | numLockMask) };
    }

    xcb_void_cookie_t grabOne(uint8_t button, uint16_t modifiers)
    {
        // The synchronous pointer mode is what holds a press back: after it the server stops
        // pointer events until xcb_allow_events. The keyboard mode is asynchronous, so typing goes
        // on.
        return xcb_grab_button_checked(c_, 0, root_,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
            XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, modifiers);
    }

    // Takes all grabs or none: button 2 with any modifiers, and buttons 1, 4 and 5 with and
    // without Shift in four lock states, 1 + 3 * 2 * 4 = 25 requests. They are all sent before the
    // first check, which saves a round trip for each.
    bool grab()
    {
        std::vector<xcb_void_cookie_t> cookies;
        cookies.push_back(grabOne(2, XCB_MOD_MASK_ANY));
        for (uint8_t button : { 1, 4, 5 })
            for (uint16_t shift : { uint16_t(0), uint16_t(XCB_MOD_MASK_SHIFT) })
                for (uint16_t modifiers : lockVariants(gestureMask | shift))
                    cookies.push_back(grabOne(button, modifiers));
        bool all = true;
        // The loop goes on after a refusal so that every cookie's outcome is collected.
        for (xcb_void_cookie_t cookie : cookies)
            if (xcb_generic_error_t* error = xcb_request_check(c_, cookie)) {
                all = false;
                std::free(error);
            }
        if (!all)
            xcb_ungrab_button(c_, XCB_BUTTON_INDEX_ANY, root_, XCB_MOD_MASK_ANY);
        xcb_flush(c_);
        return all;
    }

    void run()
    {
        while (!xcb_connection_has_error(c_)) {
            // Raw moves are merged: five of them in one pass set this flag five times but lead to
            // a single position query and a single event.
            bool moved = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                handle(event, moved);
                std::free(event);
            }
            // The query's reply may bring events along, which then wait in the
            // connection's queue, not on the socket.
            if (moved) {
                pointerMoved();
                continue;
            }
            // Requests still in the output buffer would otherwise sit there while the thread
            // sleeps. For a monitor this also sends the event selection made in the constructor.
            xcb_flush(c_);
            pollfd fds[2] = { { xcb_get_file_descriptor(c_), POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN)
                return;
        }
    }

    // Buttons are numbered as the callback expects them: 0 for the left one, the X number for
    // others, such as 2 for the middle. The verdict matters only to callers that handle a grabbed
    // press or its release.
    PointerVerdict send(PointerEvent::Type type, const QPointF& at, int button, uint16_t state, double scroll = 0)
    {
        PointerEvent event;
        event.type = type;
        event.location = at;
        event.button = button;
        event.modifiers = X11HotKeys::carbonModifiers(state);
        event.scrollY = scroll;
        return decide_(event);
    }

    void handle(xcb_generic_event_t* generic, bool& moved)
    {
        const uint8_t type = generic->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            const auto* e = reinterpret_cast<xcb_button_press_event_t*>(generic);
            pressed(e->detail, QPointF(e->root_x, e->root_y), e->state);
        } else if (type == XCB_BUTTON_RELEASE) {
            const auto* e = reinterpret_cast<xcb_button_release_event_t*>(generic);
            released(e->detail, QPointF(e->root_x, e->root_y), e->state);
        } else if (type == XCB_MOTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(generic);
            // Core motion events come from an active grab, so they count as drags of the swallowed
            // button. With held_ at 0 or on a wheel button they are dropped.
            if (held_ == 1)
                send(PointerEvent::Type::leftDragged, QPointF(e->root_x, e->root_y), 0, e->state);
            else if (held_ == 2)
                send(PointerEvent::Type::otherDragged, QPointF(e->root_x, e->root_y), 2, e->state);
        } else if (type == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(generic);
            // Generic events share one type number, so the extension's opcode has to match before
            // event_type means anything.
            if (ge->extension != opcode_)
                return;
            if (ge->event_type == XCB_INPUT_RAW_MOTION)
                moved = true;
            else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
                rawButton(reinterpret_cast<xcb_input_raw_button_press_event_t*>(generic)->detail,
                    ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        }
    }

    // A press one of the grabs took: the pointer stands until the verdict.
    void pressed(uint8_t button, const QPointF& at, uint16_t state)
    {
        PointerVerdict verdict = PointerVerdict::pass;
        if (button == 4 || button == 5)
            verdict = send(PointerEvent::Type::scroll, at, 0, state, button == 4 ? pointsPerClick : -pointsPerClick);
        else if (button == 1)
            verdict = send(PointerEvent::Type::leftDown, at, 0, state);
        else
            verdict = send(PointerEvent::Type::otherDown, at, button, state);
        // Swallowing thaws the pointer but keeps the grab until the release, so the drag and the
        // release come here too. Any other verdict ends the grab and has the server process the
        // press again as if it had not been grabbed.
        if (verdict == PointerVerdict::swallow) {
            held_ = button;
            xcb_allow_events(c_, XCB_ALLOW_ASYNC_POINTER, XCB_CURRENT_TIME);
        } else {
            held_ = 0;
            xcb_allow_events(c_, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
        }
        // The pointer stays frozen until the server has this request, so it cannot wait in the
        // buffer.
        xcb_flush(c_);
    }

    // The release of a swallowed press: the grab ends with it.
    void released(uint8_t button, const QPointF& at, uint16_t state)
    {
        if (button != held_)
            return;
        held_ = 0;
        // A wheel click was told in full as a scroll at its press.
        if (button == 4 || button == 5)
            return;
        const PointerVerdict verdict = button == 1 ? send(PointerEvent::Type::leftUp, at, 0, state)
                                                   : send(PointerEvent::Type::otherUp, at, button, state);
        if (verdict == PointerVerdict::replay)
            click(button);
    }

    // The press held back, and its release, to the window under the pointer, past
    // the grab.
    void click(uint8_t button)
    {
        // Ungrabbed first, or the synthetic press would be caught by our own passive grab. The
        // server handles requests in order, and the round trip at the end waits until it has
        // handled these.
        xcb_ungrab_button(c_, button, root_, XCB_MOD_MASK_ANY);
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        grabOne(button, XCB_MOD_MASK_ANY);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    struct Pointer {
        QPointF at;
        uint16_t mask = 0;
    };
    // Raw events are used here for button and movement only, so position and modifiers are asked
    // for separately. They are those of the moment of the query, which may be slightly later than
    // the event; without a reply they stay zero.
    Pointer query()
    {
        Pointer pointer;
        if (auto* reply = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr)) {
            pointer.at = QPointF(reply->root_x, reply->root_y);
            pointer.mask = reply->mask;
            std::free(reply);
        }
        return pointer;
    }

    // The left button elsewhere: what no grab took.
    void rawButton(uint32_t button, bool down)
    {
        if (button != 1) {
            // A monitor sees the other buttons' presses too; a tap's grabs report
            // the ones it takes, the wheel (4 to 7) is no press.
            if (down && !grabbing_ && (button < 4 || button > 7)) {
                const Pointer pointer = query();
                send(PointerEvent::Type::otherDown, pointer.at, int(button), pointer.mask);
            }
            return;
        }
        if (!down) {
            // A release is told only when its press was told from here; one that belongs to a grab
            // goes through released().
            if (!watchingLeft_)
                return;
            watchingLeft_ = false;
            const Pointer pointer = query();
            send(PointerEvent::Type::leftUp, pointer.at, 0, pointer.mask);
            return;
        }
        const Pointer pointer = query();
        // With the gesture's modifiers down, the tap's grab reports this press through pressed(),
        // and telling it here would repeat it. A monitor has no grabs and tells it regardless.
        if (held_ != 0 || (grabbing_ && gestureModifiers(pointer.mask)))
            return;
        watchingLeft_ = true;
        send(PointerEvent::Type::leftDown, pointer.at, 0, pointer.mask);
    }

    void pointerMoved()
    {
        if (held_ != 0)
            return; // the grab reports the moves
        const Pointer pointer = query();
        // Both conditions count: the button may already be up while its raw release still waits in
        // the queue, and then this is a plain move.
        if (watchingLeft_ && (pointer.mask & XCB_BUTTON_MASK_1))
            send(PointerEvent::Type::leftDragged, pointer.at, 0, pointer.mask);
        else
            send(PointerEvent::Type::moved, pointer.at, 0, pointer.mask);
    }

    std::function<PointerVerdict(const PointerEvent&)> decide_;
    bool grabbing_ = false;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    uint8_t opcode_ = 0;
    // -1 marks an end that was never opened, which the destructor skips.
    int wake_[2] = { -1, -1 };
    std::thread thread_;
    bool ok_ = false;
    uint8_t held_ = 0; // the button of the swallowed press whose grab is ours now
    bool watchingLeft_ = false; // a left press no grab took is down
};
} // namespace

// Returns null when setup fails. `decide` runs on the tap's thread, and the pointer stands still
// while it judges a grabbed press, so it should answer quickly.
std::unique_ptr<PointerTap> X11PointerTaps::tap(std::function<PointerVerdict(const PointerEvent&)> decide)
{
    auto thread = std::make_unique<X11PointerThread>(std::move(decide), true);
    if (!thread->ok())
        return nullptr;
    return thread;
}

std::unique_ptr<PointerTap> X11PointerTaps::monitor(std::function<void(const PointerEvent&)> observe)
{
    auto thread = std::make_unique<X11PointerThread>(
        [observe = std::move(observe)](const PointerEvent& event) {
            // The wrapper only supplies the return value the thread class asks for; without grabs
            // there is no press to hold back, and the verdict has no effect.
            observe(event);
            return PointerVerdict::pass;
        },
        false);
    if (!thread->ok())
        return nullptr;
    return thread;
}
