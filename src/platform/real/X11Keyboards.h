#pragma once

#include "platform/Keyboards.h"

// The keyboards on X11: a hold is an active grab of the keyboard on the root
// window (xcb_grab_keyboard), taken on a connection of its own, so that whichever
// thread releases it needs nothing of the program's other connections (the lease
// that watches the hold releases it from its own thread while the main thread
// stalls), and the server drops it when the program ends. Another program's grab
// (a password prompt) makes the attempt SecureInput; the server's grab break shows
// as a hold no longer in force.
class X11Keyboards : public Keyboards {
public:
    Attempt hold() override;
    // While no hold of ours is in force another program's grab is what refuses the
    // next attempt; while ours is, no other program can take the keyboard.
    bool secureInput() override { return false; }
};
