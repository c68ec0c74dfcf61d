#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// One scroll event of any application, as a global monitor sees it.
struct ScrollEvent {
    // Points; positive x: the content moves right, positive y: down.
    double deltaX = 0;
    double deltaY = 0;
    // Continuous deltas of a trackpad or a smooth-scrolling device, not the
    // clicks of a wheel.
    bool precise = false;
    // The glide after the fingers left the trackpad.
    bool momentum = false;
    // The modifier keys held, as Carbon masks (hotkey::optionKey, …).
    quint32 modifiers = 0;
};

// A monitor that exists until it is destroyed; its handler is never called after.
class EventMonitor {
public:
    virtual ~EventMonitor() = default;
};

// Global monitors of input events meant for other applications.
class EventTaps {
public:
    virtual ~EventTaps() = default;
    // Scroll events anywhere on the desktop; null when the system gives no such
    // monitor. Main thread; the handler runs there.
    virtual std::unique_ptr<EventMonitor> monitorScroll(std::function<void(const ScrollEvent&)> handler) = 0;
    // Whether the left (primary) mouse button is held down now, anywhere.
    virtual bool leftButtonDown() = 0;

    // Whether another program holds the keyboard for itself now (a password
    // prompt does): typed or dictated text must not go anywhere then.
    virtual bool secureInput() { return false; }
    // Whether this program may post keyboard events to other programs.
    virtual bool mayPost() { return false; }
    // Types the text into the program with this process id, whose window has the
    // keyboard focus, as key presses without modifiers (held modifiers are let go
    // first); characters the keyboard lacks are typed all the same. False when the
    // events cannot be made or posted. Main thread.
    virtual bool typeText(qint32 pid, const QString& text)
    {
        Q_UNUSED(pid);
        Q_UNUSED(text);
        return false;
    }
};

EventTaps& eventTaps();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimEventTaps.h.
void installEventTaps(std::unique_ptr<EventTaps> backend);
