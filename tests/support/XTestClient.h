#pragma once

#include <QList>
#include <QPoint>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Another X client on the test's display ($DISPLAY): it sends keys through XTest
// and can hold key grabs of its own.
class XTestClient {
public:
    XTestClient();
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    xcb_keycode_t code(xcb_keysym_t sym);
    // The modifier bit that carries `sym` (Mod1 for Alt, …).
    quint16 maskOf(xcb_keysym_t sym);
    // Grabs the key with exactly `mods` on the root window; false when another
    // client holds it.
    bool grab(xcb_keysym_t sym, quint16 mods);
    void key(xcb_keysym_t sym, bool down);
    // Presses the modifiers and the key, then lets everything go, and waits until
    // the server has handled it.
    void chord(const QList<xcb_keysym_t>& modifiers, xcb_keysym_t sym);
    // Moves the pointer there (root coordinates) and clicks the button (1: the left
    // one, 3: the right one).
    void click(int x, int y, quint8 button = 1);
    // The pointer's steps one by one, each with a pause after it, so that the
    // program sees every one of them: a move, the left button, a drag with it.
    void move(int x, int y);
    void button(bool down);
    void drag(QPoint from, QPoint to);

private:
    void sync();
    void step(uint8_t type, uint8_t detail, int x, int y);

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_;
};
