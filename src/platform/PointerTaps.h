#pragma once

#include <QPointF>
#include <QtGlobal>

#include <functional>
#include <memory>

// One pointer event of any application, as a tap sees it.
struct PointerEvent {
    enum class Type {
        moved,
        leftDown,
        leftDragged,
        leftUp,
        scroll,
        otherDown, // a button other than the left one: the middle button is 2
        otherDragged,
        otherUp,
        // The system stopped the tap for a while; whatever gesture ran has ended.
        disabled,
    };
    Type type = Type::moved;
    QPointF location; // global top-left coordinates
    int button = 0; // of other-button events
    quint32 modifiers = 0; // the modifier keys held, as Carbon masks (hotkey::optionKey, …)
    double scrollY = 0; // points; positive: the wheel turned away from the user

    bool operator==(const PointerEvent&) const = default;
};

// What becomes of an event a tap saw.
enum class PointerVerdict {
    pass, // goes on to where it was going
    swallow, // goes no further
    // The press held back earlier goes to where it was going first, then this event.
    replay,
};

// A tap or monitor that exists until it is destroyed; its handler is never called
// after. Destroying it gives back whatever it held of the pointer.
class PointerTap {
public:
    virtual ~PointerTap() = default;
};

// The pointer's events before any application gets them.
//
// A tap's `decide` runs on a thread of the tap's own, never the main thread, and
// must answer at once: while it thinks, the pointer may stand still. It sees the
// middle button's events with any modifiers; the left button and the wheel while
// ⌃⌥ is held (⇧ too, but not ⌘); and, past whatever it swallows, every move of the
// pointer and the left button's presses, drags and releases, whose verdicts
// change nothing.
class PointerTaps {
public:
    virtual ~PointerTaps() = default;
    // Null when no tap can be made (another program holds these buttons, or the
    // system gives none).
    virtual std::unique_ptr<PointerTap> tap(std::function<PointerVerdict(const PointerEvent&)> decide) = 0;
    // Only watches: moves, the left button's events and the other buttons'
    // presses (the right button is 3), on the monitor's thread.
    // Null when the system gives no such monitor.
    virtual std::unique_ptr<PointerTap> monitor(std::function<void(const PointerEvent&)> observe) = 0;
};

PointerTaps& pointerTaps();
// Serves `backend` until the next reset (tests hand in a real one under Xvfb). The
// sim backend is in platform/sim/SimPointerTaps.h.
void installPointerTaps(std::unique_ptr<PointerTaps> backend);
