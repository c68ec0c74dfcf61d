#pragma once

#include <memory>

// One hold on every keyboard: while it is in force, key presses, key releases and
// changes of the modifier keys reach no program; the mouse keeps working. It ends
// when it is released or destroyed, and when this program ends.
class KeyboardHold {
public:
    virtual ~KeyboardHold() = default;
    // Still in force. Any thread.
    virtual bool active() = 0;
    // Lifts it; a second call does nothing. Any thread, also while the main thread
    // is busy.
    virtual void release() = 0;
};

// The keyboards of the desktop session.
class Keyboards {
public:
    enum class Refusal {
        None,
        // Another program holds the keyboard for itself (a password prompt).
        SecureInput,
        // Shift, Control, Alt or Super is held down.
        ModifiersHeld,
        // The window system refused the hold.
        Denied,
        // There is no window system to ask.
        Unavailable,
        // The hold was granted but is not in force.
        Inactive,
    };
    struct Attempt {
        Refusal refusal = Refusal::Unavailable;
        // Set exactly when refusal is None.
        std::unique_ptr<KeyboardHold> hold;
    };

    virtual ~Keyboards() = default;
    // Takes the hold. The checks come in the order of the refusals above; a refused
    // attempt leaves nothing held. Main thread.
    virtual Attempt hold() = 0;
    // Another program holds the keyboard for a secret's entry now. Main thread.
    virtual bool secureInput() = 0;
};

Keyboards& keyboards();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimKeyboards.h.
void installKeyboards(std::unique_ptr<Keyboards> backend);
