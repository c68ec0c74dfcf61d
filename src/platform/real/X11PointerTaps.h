#pragma once

#include "platform/PointerTaps.h"

// The pointer tap on X11, on a thread and a connection of its own, so that a busy
// main thread never holds the pointer up.
//
// The gestures come from passive, synchronous grabs of the root window: the
// middle button with any modifiers, and buttons 1, 4 and 5 (the wheel) with ⌃⌥,
// that is Super and Alt (⇧ may be held too; with ⌘, which is Control, nothing is
// grabbed and the event goes its way). Each grabbed press freezes the pointer
// until the verdict: a press to pass is replayed to the window under the pointer
// (ReplayPointer), a swallowed one starts a gesture whose moves and release only
// the tap sees. A held press given back at its release is posted again through
// XTest, with the grab let go meanwhile.
//
// Moves and the left button's events elsewhere come from the X server's raw
// input events (XInput 2.2), which reach the root window whoever holds a grab;
// their position is the pointer's as the server keeps it.
class X11PointerTaps : public PointerTaps {
public:
    std::unique_ptr<PointerTap> tap(std::function<PointerVerdict(const PointerEvent&)> decide) override;
    std::unique_ptr<PointerTap> monitor(std::function<void(const PointerEvent&)> observe) override;
};
