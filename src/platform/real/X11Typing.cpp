#include "platform/real/X11Typing.h"

#include "platform/real/X11Connection.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <set>

namespace {
constexpr xcb_keysym_t noSymbol = 0;

template <class Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};
// The character of a keysym of a letter; 0 for any other.
char32_t characterOf(xcb_keysym_t sym)
{
    if ((sym >= 0x41 && sym <= 0x5a) || (sym >= 0x61 && sym <= 0x7a) || (sym >= 0xc0 && sym <= 0xff))
        return char32_t(sym);
    if ((sym & 0xff000000u) == 0x01000000u)
        return char32_t(sym & 0x00ffffffu);
    return 0;
}

// The two levels of a letter key: its small and its capital letter.
bool isCasePair(xcb_keysym_t lower, xcb_keysym_t upper)
{
    const char32_t small = characterOf(lower), capital = characterOf(upper);
    return small && capital && small != capital && QChar::toUpper(small) == capital && QChar::toLower(capital) == small;
}
} // namespace

X11Typing::X11Typing()
{
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_))
        return;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c_, &xcb_test_id);
    if (!xtest || !xtest->present)
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    Freed<xcb_get_modifier_mapping_reply_t> modifiers { xcb_get_modifier_mapping_reply(
        c_, xcb_get_modifier_mapping(c_), nullptr) };
    if (modifiers.reply && modifiers.reply->keycodes_per_modifier > 0)
        shiftCode_ = xcb_get_modifier_mapping_keycodes(modifiers.reply)[0];
    giveBackTimer_.setSingleShot(true);
    giveBackTimer_.setInterval(returnAfterMs);
    QObject::connect(&giveBackTimer_, &QTimer::timeout, [this] { giveBack(); });
    ok_ = true;
}

X11Typing::~X11Typing()
{
    if (ok_)
        giveBack();
    if (c_)
        xcb_disconnect(c_);
}

xcb_keysym_t X11Typing::keysymOf(char32_t character)
{
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return xcb_keysym_t(character);
    return 0x01000000u | xcb_keysym_t(character);
}

xcb_keysym_t X11Typing::Keymap::at(xcb_keycode_t code, int level) const
{
    const size_t index = size_t(code - first) * size_t(perCode) + size_t(level);
    return level < perCode && code >= first && index < syms.size() ? syms[index] : noSymbol;
}

bool X11Typing::readKeymap(Keymap& keymap)
{
    const xcb_setup_t* setup = xcb_get_setup(c_);
    keymap.first = setup->min_keycode;
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    Freed<xcb_get_keyboard_mapping_reply_t> reply { xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, keymap.first, count), nullptr) };
    if (!reply.reply)
        return false;
    keymap.perCode = reply.reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.reply);
    keymap.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.reply));
    return keymap.perCode > 0;
}

void X11Typing::sync()
{
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

void X11Typing::press(xcb_keycode_t code, bool down)
{
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
}

void X11Typing::giveBack()
{
    giveBackTimer_.stop();
    if (borrowed_.empty() || xcb_connection_has_error(c_))
        return;
    for (const auto& entry : borrowed_) {
        const xcb_keysym_t none[2] = { noSymbol, noSymbol };
        xcb_change_keyboard_mapping(c_, 1, entry.first, 2, none);
    }
    borrowed_.clear();
    sync();
}

bool X11Typing::type(qint32 pid, const QString& text)
{
    if (!ok_ || xcb_connection_has_error(c_))
        return false;
    // Only into the program that was meant: the active window must be its own.
    const std::shared_ptr<X11Connection> x = X11Connection::shared();
    const xcb_window_t active = x->ok() ? x->activeWindow() : 0;
    const std::optional<X11Connection::Client> client = active ? x->client(active) : std::nullopt;
    if (!client || client->pid != pid)
        return false;

    Keymap keymap;
    if (!readKeymap(keymap))
        return false;
    const xcb_keycode_t last = xcb_get_setup(c_)->max_keycode;
    std::map<xcb_keysym_t, Key> keys;
    std::vector<xcb_keycode_t> spare;
    for (int code = keymap.first; code <= last; ++code) {
        bool empty = true;
        for (int level = 0; level < keymap.perCode; ++level)
            if (keymap.at(xcb_keycode_t(code), level) != noSymbol)
                empty = false;
        if (empty && !borrowed_.count(xcb_keycode_t(code))) {
            spare.push_back(xcb_keycode_t(code));
            continue;
        }
        // The first key that gives a keysym wins; a plain key before a shifted one.
        for (int level = 1; level >= 0; --level) {
            const xcb_keysym_t sym = keymap.at(xcb_keycode_t(code), level);
            auto found = keys.find(sym);
            if (sym != noSymbol && (found == keys.end() || (found->second.shift && level == 0)))
                keys[sym] = Key { xcb_keycode_t(code), level == 1 };
        }
    }
    for (const auto& entry : borrowed_)
        keys[entry.second] = Key { entry.first, false };

    // With Caps Lock on, a letter key gives its other case: Shift turns that back.
    Freed<xcb_query_pointer_reply_t> pointer { xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr) };
    if (pointer.reply && (pointer.reply->mask & XCB_MOD_MASK_LOCK)) {
        for (auto& [sym, key] : keys) {
            const xcb_keysym_t lower = keymap.at(key.code, 0), upper = keymap.at(key.code, 1);
            if (isCasePair(lower, upper))
                key.shift = !key.shift;
        }
    }

    // The keys of the text; characters without one get a spare key code.
    std::vector<Key> strokes;
    bool remapped = false;
    for (const char32_t character : text.toUcs4()) {
        const xcb_keysym_t sym = keysymOf(character);
        auto found = keys.find(sym);
        if (found == keys.end() || (found->second.shift && !shiftCode_)) {
            if (spare.empty())
                return false;
            const xcb_keycode_t code = spare.back();
            spare.pop_back();
            const xcb_keysym_t both[2] = { sym, sym };
            xcb_change_keyboard_mapping(c_, 1, code, 2, both);
            borrowed_[code] = sym;
            found = keys.insert_or_assign(sym, Key { code, false }).first;
            remapped = true;
        }
        strokes.push_back(found->second);
    }
    if (remapped)
        sync();

    // Modifier keys held now are let go, so that no key means something else.
    Freed<xcb_get_modifier_mapping_reply_t> modifiers { xcb_get_modifier_mapping_reply(
        c_, xcb_get_modifier_mapping(c_), nullptr) };
    Freed<xcb_query_keymap_reply_t> held { xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr) };
    if (modifiers.reply && held.reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.reply);
        const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.reply);
        std::set<xcb_keycode_t> released;
        for (int i = 0; i < count; ++i) {
            const xcb_keycode_t code = codes[i];
            if (code && (held.reply->keys[code / 8] & (1 << (code % 8))) && released.insert(code).second)
                press(code, false);
        }
    }

    for (const Key& key : strokes) {
        if (key.shift)
            press(shiftCode_, true);
        press(key.code, true);
        press(key.code, false);
        if (key.shift)
            press(shiftCode_, false);
    }
    sync();
    if (!borrowed_.empty())
        giveBackTimer_.start();
    return !xcb_connection_has_error(c_);
}
