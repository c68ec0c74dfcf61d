/*
 * Provides system-wide hot keys on X by grabbing key combinations on the root window and turning
 * the grabbed key events into pressed and released callbacks. Registering maps a Mac key code to a
 * key symbol and on to this keyboard's key code, maps the modifiers to X bits, and grabs the
 * result once for each state of the lock keys. The connection's socket wakes dispatch(), which
 * matches events against grabs_ and keeps the hot keys now held in down_, so that a press is told
 * once and paired with its release. If the connection cannot be set up, the object stays usable
 * but registers nothing.
 */
#include "platform/real/X11HotKeys.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace {
// Virtual key codes of the Mac keyboard and the X key symbols they stand for.
struct KeyName {
    quint32 code;
    quint32 sym;
};
// Searched from the start, so the order is free. A code that is not listed cannot be registered.
constexpr KeyName keyTable[] = {
    { 0, XK_a },
    { 1, XK_s },
    { 2, XK_d },
    { 3, XK_f },
    { 4, XK_h },
    { 5, XK_g },
    { 6, XK_z },
    { 7, XK_x },
    { 8, XK_c },
    { 9, XK_v },
    { 10, XK_section },
    { 11, XK_b },
    { 12, XK_q },
    { 13, XK_w },
    { 14, XK_e },
    { 15, XK_r },
    { 16, XK_y },
    { 17, XK_t },
    { 18, XK_1 },
    { 19, XK_2 },
    { 20, XK_3 },
    { 21, XK_4 },
    { 22, XK_6 },
    { 23, XK_5 },
    { 24, XK_equal },
    { 25, XK_9 },
    { 26, XK_7 },
    { 27, XK_minus },
    { 28, XK_8 },
    { 29, XK_0 },
    { 30, XK_bracketright },
    { 31, XK_o },
    { 32, XK_u },
    { 33, XK_bracketleft },
    { 34, XK_i },
    { 35, XK_p },
    { 36, XK_Return },
    { 37, XK_l },
    { 38, XK_j },
    { 39, XK_apostrophe },
    { 40, XK_k },
    { 41, XK_semicolon },
    { 42, XK_backslash },
    { 43, XK_comma },
    { 44, XK_slash },
    { 45, XK_n },
    { 46, XK_m },
    { 47, XK_period },
    { 48, XK_Tab },
    { 49, XK_space },
    { 50, XK_grave },
    { 51, XK_BackSpace },
    { 53, XK_Escape },
    { 65, XK_KP_Decimal },
    { 67, XK_KP_Multiply },
    { 69, XK_KP_Add },
    { 71, XK_Clear },
    { 75, XK_KP_Divide },
    { 76, XK_KP_Enter },
    { 78, XK_KP_Subtract },
    { 81, XK_KP_Equal },
    { 82, XK_KP_0 },
    { 83, XK_KP_1 },
    { 84, XK_KP_2 },
    { 85, XK_KP_3 },
    { 86, XK_KP_4 },
    { 87, XK_KP_5 },
    { 88, XK_KP_6 },
    { 89, XK_KP_7 },
    { 91, XK_KP_8 },
    { 92, XK_KP_9 },
    { 96, XK_F5 },
    { 97, XK_F6 },
    { 98, XK_F7 },
    { 99, XK_F3 },
    { 100, XK_F8 },
    { 101, XK_F9 },
    { 103, XK_F11 },
    { 105, XK_F13 },
    { 106, XK_F16 },
    { 107, XK_F14 },
    { 109, XK_F10 },
    { 111, XK_F12 },
    { 113, XK_F15 },
    { 114, XK_Help },
    { 115, XK_Home },
    { 116, XK_Prior },
    { 117, XK_Delete },
    { 118, XK_F4 },
    { 119, XK_End },
    { 120, XK_F2 },
    { 121, XK_Next },
    { 122, XK_F1 },
    { 123, XK_Left },
    { 124, XK_Right },
    { 125, XK_Down },
    { 126, XK_Up },
    { 64, XK_F17 },
    { 79, XK_F18 },
    { 80, XK_F19 },
    { 90, XK_F20 },
};

// The X protocol's error code for a key grab that another client already holds.
constexpr quint8 badAccess = 10;
} // namespace

// 0 means the key is unknown. That is no key symbol of its own, whereas the key code 0 is a real
// key, the letter A.
quint32 X11HotKeys::keysym(quint32 keyCode)
{
    for (const KeyName& key : keyTable)
        if (key.code == keyCode)
            return key.sym;
    return 0;
}

// Command becomes Control, and the Mac's control becomes Super. Alt and Super have no fixed bit in
// X, so the caller passes the ones of its display. Command with shift gives 4 | 1 = 5.
quint16 X11HotKeys::xModifiers(quint32 modifiers, quint16 altMask, quint16 superMask)
{
    quint16 mask = 0;
    if (modifiers & hotkey::cmdKey)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & hotkey::shiftKey)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & hotkey::optionKey)
        mask |= altMask;
    if (modifiers & hotkey::controlKey)
        mask |= superMask;
    return mask;
}

// The way back from X state bits, with Mod1 read as option and Mod4 as the Mac's control. Lock,
// Mod2 and other bits drop out: a state of 0x15 (Shift, Control, Mod2) gives shiftKey and cmdKey.
quint32 X11HotKeys::carbonModifiers(quint16 state)
{
    quint32 modifiers = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= hotkey::shiftKey;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= hotkey::cmdKey;
    if (state & XCB_MOD_MASK_1)
        modifiers |= hotkey::optionKey;
    if (state & XCB_MOD_MASK_4)
        modifiers |= hotkey::controlKey;
    return modifiers;
}

X11HotKeys::X11HotKeys(const QByteArray& display)
{
    int screenNumber = 0;
    // A null name makes xcb use $DISPLAY. screenNumber receives the screen that the display name
    // asks for.
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    // Set only once the screen is found, so a null connection_ tells the other methods that there
    // is nothing to work with.
    connection_ = connection;
    root_ = it.data->root;
    // Has to come before readModifierMasks(), which looks up key symbols through it.
    symbols_ = xcb_key_symbols_alloc(connection_);
    readModifierMasks();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatch(); });
}

X11HotKeys::~X11HotKeys()
{
    // The notifier must stop watching the descriptor before the disconnect closes it.
    notifier_.reset();
    if (!connection_)
        return;
    for (const auto& [ref, grab] : grabs_)
        ungrab(grab);
    xcb_flush(connection_);
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

// Which of Mod1…Mod5 carry Alt, Super and Num Lock on this display.
void X11HotKeys::readModifierMasks()
{
    // The usual places, kept when the server gives no mapping or no key carries the symbol.
    altMask_ = XCB_MOD_MASK_1;
    superMask_ = XCB_MOD_MASK_4;
    numLockMask_ = XCB_MOD_MASK_2;
    xcb_get_modifier_mapping_reply_t* reply
        = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (!reply)
        return;
    const int perModifier = reply->keycodes_per_modifier;
    xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    std::optional<quint16> alt, super, numLock;
    // The mapping has one row of perModifier codes for each modifier; rows 0 to 2 are Shift, Lock
    // and Control. A Super_L found in row 6 gives 1 << 6 = 0x40, which is Mod4. The first row that
    // has a symbol wins.
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 … Mod5
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (!code)
                continue;
            // A modifier's symbol may sit on another level of the key than the first, so four
            // columns are looked at.
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, code, column);
                const quint16 mask = quint16(1u << modifier);
                if ((sym == XK_Alt_L || sym == XK_Alt_R) && !alt)
                    alt = mask;
                if ((sym == XK_Super_L || sym == XK_Super_R) && !super)
                    super = mask;
                if (sym == XK_Num_Lock && !numLock)
                    numLock = mask;
            }
        }
    }
    std::free(reply);
    if (alt)
        altMask_ = *alt;
    if (super)
        superMask_ = *super;
    if (numLock)
        numLockMask_ = *numLock;
}

// A key grab matches only the exact modifier state, so Caps Lock or Num Lock would silence a hot
// key grabbed without them. With Num Lock on Mod2 the variants are 0, 2, 16 and 18, and a Control
// combination (4) is grabbed as 4, 6, 20 and 22.
QList<quint16> X11HotKeys::lockVariants() const
{
    return { 0, quint16(XCB_MOD_MASK_LOCK), numLockMask_, quint16(XCB_MOD_MASK_LOCK | numLockMask_) };
}

// Either all lock variants are grabbed and `ref` gets a new reference, or none stays grabbed and
// `ref` is 0.
int X11HotKeys::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, HotKeyRef* ref)
{
    if (!ref)
        return hotkey::paramErr;
    *ref = 0;
    if (!connection_)
        return hotkey::eventHotKeyInvalidErr;
    const quint32 sym = keysym(keyCode);
    if (!sym)
        return hotkey::eventHotKeyInvalidErr;
    // The list is allocated for the caller and ends with 0. It can be missing or empty when no key
    // of this keyboard makes the symbol.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    if (!codes || !codes[0]) {
        std::free(codes);
        return hotkey::eventHotKeyInvalidErr;
    }
    const Grab grab { codes[0], xModifiers(modifiers, altMask_, superMask_), id };
    std::free(codes);
    // The server would not object to the same client grabbing a combination twice, so duplicates
    // of our own have to be found here.
    for (const auto& [other, existing] : grabs_)
        if (existing.keycode == grab.keycode && existing.mods == grab.mods)
            return hotkey::eventHotKeyExistsErr;

    std::vector<xcb_void_cookie_t> cookies;
    // All variants are sent before the first check, which saves a round trip for each. The
    // asynchronous modes keep the keyboard and pointer from freezing while a grabbed key is down.
    for (quint16 lock : lockVariants())
        cookies.push_back(xcb_grab_key_checked(
            connection_, 1, root_, grab.mods | lock, grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int status = hotkey::noErr;
    // Every cookie is checked even after a failure, so that no error is left waiting in the
    // connection; the first one decides the status.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            if (status == hotkey::noErr)
                status = error->error_code == badAccess ? hotkey::eventHotKeyExistsErr : hotkey::eventHotKeyInvalidErr;
            std::free(error);
        }
    }
    if (status != hotkey::noErr) {
        // Ungrabbing variants that another client holds does not touch its grabs.
        ungrab(grab);
        xcb_flush(connection_);
        return status;
    }
    *ref = next_++;
    grabs_[*ref] = grab;
    return hotkey::noErr;
}

// Only queues the requests; the caller flushes.
void X11HotKeys::ungrab(const Grab& grab)
{
    for (quint16 lock : lockVariants())
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.mods | lock);
}

int X11HotKeys::unregisterHotKey(HotKeyRef ref)
{
    auto it = grabs_.find(ref);
    if (it == grabs_.end())
        return hotkey::paramErr;
    ungrab(it->second);
    xcb_flush(connection_);
    // A hot key let go of while held gets no released event. down_ must not keep its reference, as
    // dispatch() looks up each entry of down_ in grabs_.
    down_.erase(ref);
    grabs_.erase(it);
    return hotkey::noErr;
}

// The id is copied into the event before the handler runs, so the handler may unregister this very
// hot key. The event lives on the stack and is gone after the call.
void X11HotKeys::deliver(quint32 kind, const HotKeyID& id)
{
    if (!handler_)
        return;
    HotKeyEvent event;
    event.kind = kind;
    event.hotKey = id;
    handler_(&event);
}

void X11HotKeys::dispatch()
{
    if (!connection_)
        return;
    // The server went away: nothing more will arrive, and the socket would keep
    // reporting itself readable.
    if (xcb_connection_has_error(connection_)) {
        if (notifier_)
            notifier_->setEnabled(false);
        return;
    }
    // The events are queued up so that a release can be compared with what follows it. Each one is
    // ours to free.
    std::deque<xcb_generic_event_t*> events;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        events.push_back(event);

    // Lock keys and mouse buttons also show in an event's state and must not hinder the match:
    // Control with Caps Lock and Num Lock on Mod2 is 4 | 2 | 16 = 22, of which 4 is left.
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_;
    auto find = [&](xcb_keycode_t keycode, quint16 state) -> std::optional<HotKeyRef> {
        const quint16 mods = state & relevant;
        for (const auto& [ref, grab] : grabs_)
            if (grab.keycode == keycode && grab.mods == mods)
                return ref;
        return std::nullopt;
    };

    while (!events.empty()) {
        xcb_generic_event_t* event = events.front();
        events.pop_front();
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // A press of a hot key already in down_ is not told again.
            if (auto ref = find(key->detail, key->state); ref && !down_.count(*ref)) {
                down_.insert(*ref);
                deliver(hotkey::pressed, grabs_[*ref].id);
            }
        } else if (type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
            // Auto-repeat arrives as a release and a press with the same time stamp:
            // the key is still held, so neither counts. The server makes the two
            // at once, but they may reach this batch apart: a release that ends
            // it waits for one round trip, after which its press is here if it is
            // auto-repeat's.
            if (events.empty()) {
                // The reply itself is of no interest: by the time it arrives, the events the
                // server sent before it are in the queue.
                std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
                while (xcb_generic_event_t* more = xcb_poll_for_event(connection_))
                    events.push_back(more);
            }
            if (!events.empty() && (events.front()->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* next = reinterpret_cast<xcb_key_press_event_t*>(events.front());
                if (next->detail == key->detail && next->time == key->time) {
                    // Both events are dropped and down_ stays as it is. They are freed here
                    // because continue skips the free at the end of the loop.
                    std::free(events.front());
                    events.pop_front();
                    std::free(event);
                    continue;
                }
            }
            // The modifiers may already be up when the key is released: match the
            // key that is held.
            for (auto it = down_.begin(); it != down_.end(); ++it) {
                if (grabs_[*it].keycode == key->detail) {
                    const HotKeyID id = grabs_[*it].id;
                    // Taken out before the handler is called, which may itself change down_ or
                    // grabs_; the loop ends right after, so the iterator is not used again.
                    down_.erase(it);
                    deliver(hotkey::released, id);
                    break;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            // Keeps the symbol table in step with the keyboard layout, so that later registrations
            // find the right key codes.
            xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        }
        std::free(event);
    }
}
