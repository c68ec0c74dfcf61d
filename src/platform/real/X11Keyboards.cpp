/*
 * Takes the keyboard with an active grab on a private X connection, or reports why that failed.
 * hold() connects, finds the root window, subscribes to focus changes, grabs, and then checks that
 * no modifier is down and that the grab still stands. From the grab on, the connection belongs to
 * an X11Hold whose destructor gives it back, so the later early returns need no cleanup. Calls to
 * active() read the focus events that reveal a lost grab.
 */
#include "platform/real/X11Keyboards.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <mutex>

namespace {

// The modifier bits that carry Shift, Control, Alt and Super on this display.
uint16_t heldModifierMask(xcb_connection_t* c)
{
    uint16_t mask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    uint16_t alt = 0, super = 0;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (symbols && reply) {
        const int perModifier = reply->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        // The table has eight rows of perModifier keycodes, in the order Shift, Lock, Control,
        // Mod1 to Mod5, with 0 for an unused slot. With four per row, Mod1 takes entries 12 to 15.
        for (int modifier = 3; modifier < 8; ++modifier) // Mod1 … Mod5
            for (int k = 0; k < perModifier; ++k)
                if (const xcb_keycode_t code = codes[modifier * perModifier + k])
                    for (int column = 0; column < 4; ++column) {
                        const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
                        if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R)
                            alt |= uint16_t(1u << modifier);
                        if (sym == XK_Super_L || sym == XK_Super_R)
                            super |= uint16_t(1u << modifier);
                    }
    }
    std::free(reply);
    if (symbols)
        xcb_key_symbols_free(symbols);
    // Alt on row 3 gives 0x08 and Super on row 6 gives 0x40, so the result is 0x01 | 0x04 | 0x08 |
    // 0x40 = 0x4D. A role found on no row, or a failed lookup, falls back to Mod1 or Mod4.
    return uint16_t(mask | (alt ? alt : uint16_t(XCB_MOD_MASK_1)) | (super ? super : uint16_t(XCB_MOD_MASK_4)));
}

class X11Hold : public KeyboardHold {
public:
    X11Hold(xcb_connection_t* connection, xcb_window_t root)
        : c_(connection)
        , root_(root)
    {
    }
    ~X11Hold() override { release(); }

    bool active() override
    {
        // The lock keeps release() on another thread from closing the connection while events are
        // being read.
        std::lock_guard lock(mutex_);
        if (!c_ || xcb_connection_has_error(c_))
            return false;
        // The keys the hold swallows arrive here; the grab's end that we did not
        // ask for (the server's grab break) arrives as focus leaving the root.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            // The top bit only marks events sent by a client, so it is masked off. Focus changes
            // of another mode, such as those from the grab's own start, do not count as a loss.
            if ((event->response_type & 0x7F) == XCB_FOCUS_OUT) {
                const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
                if (focus->mode == XCB_NOTIFY_MODE_UNGRAB && focus->event == root_)
                    lost_ = true;
            }
            std::free(event);
        }
        return !lost_ && !xcb_connection_has_error(c_);
    }

    void release() override
    {
        std::lock_guard lock(mutex_);
        if (!c_)
            return;
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        // Closing the connection ends the grab as well, had the request not gone out.
        xcb_disconnect(c_);
        // Null marks the hold as released: a second release() does nothing, and active() answers
        // false.
        c_ = nullptr;
    }

private:
    std::mutex mutex_;
    xcb_connection_t* c_;
    xcb_window_t root_;
    bool lost_ = false;
};

} // namespace

Keyboards::Attempt X11Keyboards::hold()
{
    Attempt attempt;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return attempt; // Unavailable
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem) {
        xcb_disconnect(c);
        return attempt;
    }
    const xcb_window_t root = screen.data->root;
    const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
    // Selected before the grab, so that a break right after it is already reported.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &focusChanges);

    // The pointer keeps working: only the keyboard is grabbed, and neither device
    // is frozen.
    auto* grab = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    // No reply at all counts as a failed grab and ends as Denied below.
    const uint8_t status = grab ? grab->status : uint8_t(XCB_GRAB_STATUS_FROZEN);
    std::free(grab);
    if (status != XCB_GRAB_STATUS_SUCCESS) {
        xcb_disconnect(c);
        attempt.refusal = status == XCB_GRAB_STATUS_ALREADY_GRABBED ? Refusal::SecureInput : Refusal::Denied;
        return attempt;
    }
    auto hold = std::make_unique<X11Hold>(c, root);

    // Asked only once the grab stands, so a modifier pressed before it is still noticed.
    auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const bool answered = pointer != nullptr;
    const bool modifiers = answered && (pointer->mask & heldModifierMask(c)) != 0;
    std::free(pointer);
    if (modifiers) {
        attempt.refusal = Refusal::ModifiersHeld;
        return attempt;
    }
    // active() also drains what arrived during the round trips above, so a grab broken meanwhile
    // is not handed out.
    if (!answered || !hold->active()) {
        attempt.refusal = Refusal::Inactive;
        return attempt;
    }
    attempt.refusal = Refusal::None;
    attempt.hold = std::move(hold);
    return attempt;
}
