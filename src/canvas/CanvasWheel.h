#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

// The middle-button pan: a press inside the bounds is held back; a drag of 4
// points or more from it drops the press and pans by every further movement; a
// release closer than that gives the press back, to be delivered as an ordinary
// middle click. Other buttons, and events without a taken press, change nothing.
struct CanvasWheel {
    struct Event {
        enum class Type { down, dragged, up };
        Type type = Type::down;
        QPointF location; // screen coordinates
        int button = 2; // the event's button number: 2 is the middle button

        bool operator==(const Event&) const = default;
    };

    // What became of one event.
    struct Outcome {
        bool swallowed = false; // the event goes no further
        QPointF pan; // how far the plane moves
        std::optional<Event> replay; // the held press, to be posted again before the event passes
    };

    static constexpr int middleButton = 2;
    // Closer than this to the press (squared distance below 16) is no drag yet.
    static constexpr double dragDistance = 4;

    std::optional<Event> down; // the press held back
    std::optional<QPointF> last; // the last point of the gesture

    Outcome handle(const Event& event, const QRectF& bounds);
    void reset();
};
