/*
 * Feeds made-up keyboard and pointer input into the X server and takes key grabs from a separate
 * connection, so other programs see it as coming from the devices. Key symbols are turned into
 * keycodes first, since the requests carry keycodes. Requests are queued on one connection and
 * handled in order; a round trip at the end of a chord, a click or a pointer step makes the caller
 * wait for the server, though not for the programs that receive the events.
 */
#include "support/XTestClient.h"

#include <QThread>

#include <xcb/xtest.h>

#include <cstdlib>

XTestClient::XTestClient()
    : connection_(xcb_connect(nullptr, nullptr))
    , symbols_(xcb_key_symbols_alloc(connection_))
{
    // The connection is declared before the symbol table in the class, so it is already open when
    // the table is allocated from it.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XTestClient::~XTestClient()
{
    // The table was made from the connection, so it goes first. Closing the connection also
    // releases this client's grabs.
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

xcb_keycode_t XTestClient::code(xcb_keysym_t sym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    // A symbol may sit on several keys; the first is taken. 0 means no key carries it.
    const xcb_keycode_t first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
}

quint16 XTestClient::maskOf(xcb_keysym_t sym)
{
    const xcb_keycode_t wanted = code(sym);
    xcb_get_modifier_mapping_reply_t* reply
        = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    quint16 mask = 0;
    // The reply is a table of eight rows, one per modifier. With 4 keycodes per modifier, Mod1 is
    // row 3, starts at index 12 and gives the mask 1 << 3 = 8. Without a reply the mask stays 0.
    for (int modifier = 0; reply && modifier < 8; ++modifier)
        for (int k = 0; k < reply->keycodes_per_modifier; ++k)
            if (xcb_get_modifier_mapping_keycodes(reply)[modifier * reply->keycodes_per_modifier + k] == wanted)
                mask = quint16(1u << modifier);
    std::free(reply);
    return mask;
}

bool XTestClient::grab(xcb_keysym_t sym, quint16 mods)
{
    // The checked form waits for the server's answer, so a refused grab comes back as an error
    // here. The modifiers must match exactly: a grab without Lock does not fire while Caps Lock is
    // on.
    xcb_generic_error_t* error = xcb_request_check(connection_,
        xcb_grab_key_checked(connection_, 1, root_, mods, code(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return !error;
}

void XTestClient::key(xcb_keysym_t sym, bool down)
{
    xcb_test_fake_input(
        connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code(sym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Sent but not waited for; a caller that needs the key handled has to follow with a round
    // trip, as chord does.
    xcb_flush(connection_);
}

void XTestClient::chord(const QList<xcb_keysym_t>& modifiers, xcb_keysym_t sym)
{
    for (xcb_keysym_t m : modifiers)
        key(m, true);
    key(sym, true);
    key(sym, false);
    // Released in reverse order, so the modifier pressed first is held longest.
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        key(*it, false);
    sync();
}

void XTestClient::sync()
{
    // A round trip: every request sent before it has been handled.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XTestClient::click(int x, int y, quint8 button)
{
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    sync();
}

void XTestClient::step(uint8_t type, uint8_t detail, int x, int y)
{
    // Detail 0 makes a motion absolute, and the root window names the screen its coordinates
    // belong to.
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
        int16_t(x), int16_t(y), 0);
    sync();
    QThread::msleep(15);
}

void XTestClient::move(int x, int y)
{
    step(XCB_MOTION_NOTIFY, 0, x, y);
}

void XTestClient::button(bool down)
{
    step(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0);
}

void XTestClient::drag(QPoint from, QPoint to)
{
    move(from.x(), from.y());
    button(true);
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from 0 to
    // 100 the stops are 12, 25, 37 and so on up to 100.
    for (int n = 1; n <= 8; ++n)
        move(from.x() + (to.x() - from.x()) * n / 8, from.y() + (to.y() - from.y()) * n / 8);
    button(false);
}
