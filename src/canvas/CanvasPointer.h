#pragma once

#include "canvas/CanvasWheel.h"
#include "platform/PointerTaps.h"

#include <QPointF>
#include <QRectF>

#include <mutex>
#include <optional>
#include <vector>

// The canvas's gestures anywhere on its display, out of the pointer tap's events:
// a middle-button drag pans; with ⌃⌥ held the wheel zooms about the pointer and a
// left drag pans, carrying the window under the pointer along when ⇧ is held too.
// Everything else passes, and what the gestures leave goes on to the native-drag
// and hover bookkeeping of the surface (a `track` action).
//
// It runs where the tap's thread calls it and decides at once; what the desktop
// must do comes out as actions, which the surface carries out on the main thread.
class CanvasPointer {
public:
    struct Action {
        enum class Kind {
            pan, // by `delta`, carrying the window the press found when `carry`
            zoom, // by `factor` about `at`
            grab, // a ⌃⌥ press at `at`: with `carry`, find the window to carry there
            release, // the ⌃⌥ drag ended
            track, // native drags and hover: `type` at `at`
            reset, // the tap was stopped: every gesture ended
        };
        Kind kind = Kind::track;
        QPointF delta;
        double factor = 1;
        QPointF at;
        bool carry = false;
        PointerEvent::Type type = PointerEvent::Type::moved;

        bool operator==(const Action&) const = default;
    };
    struct Outcome {
        PointerVerdict verdict = PointerVerdict::pass;
        std::vector<Action> actions;
    };

    // What the machine knows of the desktop; from the main thread.
    void setDesktop(bool running, const QRectF& viewport);
    Outcome handle(const PointerEvent& event);

    // The zoom exponent per point of wheel, and its bound per event.
    static constexpr double zoomPerPoint = 0.009;
    static constexpr double zoomBound = 0.35;

private:
    void general(const PointerEvent& event, bool running, const QRectF& viewport, Outcome& outcome);

    std::mutex mutex_;
    bool running_ = false;
    QRectF viewport_;
    CanvasWheel wheel_;
    std::optional<QPointF> last_; // of a ⌃⌥ drag
    bool carrying_ = false;
};
