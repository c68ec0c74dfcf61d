#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <map>
#include <vector>

// Text typed into the focused window as key presses through XTest.
//
// Each character becomes its keysym (Latin-1 as it is, everything else as the
// keysym of its Unicode code point) and is typed with the key that gives it on
// the keyboard's first group, with Shift for the second level. A character the
// keymap lacks is put on a spare key code (one without any keysym) for as long
// as it is needed: a client reads the changed keymap only when it comes to the
// mapping notice, after the key events were sent, so the spare keys are given
// back only once no typing happened for a while, and at the end.
//
// Modifier keys the user holds are let go first (their keys read as released
// to the server until they are pressed again). Main thread.
class X11Typing {
public:
    X11Typing();
    ~X11Typing();
    X11Typing(const X11Typing&) = delete;
    X11Typing& operator=(const X11Typing&) = delete;

    // Whether the X server takes synthetic key events (XTest).
    bool available() const { return ok_; }
    // Types the text into the window with the keyboard focus, which must belong
    // to the program with this process id. False when it does not, or when a
    // character can be given by no key (no spare key code is left).
    bool type(qint32 pid, const QString& text);

    // How long borrowed key codes stay after the last typing.
    static constexpr int returnAfterMs = 2000;

    // The keysym of a character.
    static xcb_keysym_t keysymOf(char32_t character);

private:
    struct Keymap {
        xcb_keycode_t first = 0;
        int perCode = 0;
        std::vector<xcb_keysym_t> syms; // perCode per key code from `first`
        xcb_keysym_t at(xcb_keycode_t code, int level) const;
    };
    struct Key {
        xcb_keycode_t code = 0;
        bool shift = false;
    };
    bool readKeymap(Keymap& keymap);
    void sync();
    void press(xcb_keycode_t code, bool down);
    // Gives the borrowed key codes back (their keysyms cleared again).
    void giveBack();

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
    xcb_keycode_t shiftCode_ = 0;
    // Spare key codes lent to a character: code → its keysym.
    std::map<xcb_keycode_t, xcb_keysym_t> borrowed_;
    QTimer giveBackTimer_;
};
