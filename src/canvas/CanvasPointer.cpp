/*
 * Each pointer event gets a verdict for the tap at once, plus actions for the main thread. The
 * middle-button machine is asked first; what it does not swallow goes through general(), which
 * handles the ⌃⌥ gestures and otherwise emits a track action. A ⌃⌥ drag lives in last_ from press
 * to release. One mutex guards this state, because the desktop's state and the events arrive on
 * different threads.
 */
#include "canvas/CanvasPointer.h"

#include "platform/HotKeys.h"

#include <algorithm>
#include <cmath>

namespace {
using Type = PointerEvent::Type;
using Kind = CanvasPointer::Action::Kind;

std::optional<CanvasWheel::Event::Type> wheelType(Type type)
{
    switch (type) {
    case Type::otherDown:
        return CanvasWheel::Event::Type::down;
    case Type::otherDragged:
        return CanvasWheel::Event::Type::dragged;
    case Type::otherUp:
        return CanvasWheel::Event::Type::up;
    default:
        return std::nullopt;
    }
}

CanvasPointer::Action action(Kind kind, const QPointF& at = QPointF())
{
    CanvasPointer::Action a;
    a.kind = kind;
    a.at = at;
    return a;
}
} // namespace

void CanvasPointer::setDesktop(bool running, const QRectF& viewport)
{
    std::lock_guard lock(mutex_);
    running_ = running;
    viewport_ = viewport;
}

CanvasPointer::Outcome CanvasPointer::handle(const PointerEvent& event)
{
    std::lock_guard lock(mutex_);
    Outcome outcome;
    const bool running = running_;
    const QRectF viewport = viewport_;

    // The middle button.
    const std::optional<CanvasWheel::Event::Type> middle = wheelType(event.type);
    // A press may start a gesture at any time; a drag or release is offered only while wheel_.last
    // is set.
    if (running && middle && event.button == CanvasWheel::middleButton
        && (*middle == CanvasWheel::Event::Type::down || wheel_.last)) {
        const CanvasWheel::Outcome result
            = wheel_.handle(CanvasWheel::Event { *middle, event.location, event.button }, viewport);
        if (result.swallowed) {
            if (!result.pan.isNull()) {
                Action pan = action(Kind::pan);
                pan.delta = result.pan;
                outcome.actions.push_back(pan);
            }
            outcome.verdict = PointerVerdict::swallow;
            return outcome;
        }
        // general() still runs after this and leaves the verdict alone, as it swallows only
        // left-button and wheel events.
        if (result.replay)
            outcome.verdict = PointerVerdict::replay;
    }
    general(event, running, viewport, outcome);
    return outcome;
}

void CanvasPointer::general(const PointerEvent& event, bool running, const QRectF& viewport, Outcome& outcome)
{
    // Tested before `running`, so that a stopped tap ends the gestures even when the desktop is
    // not running.
    if (event.type == Type::disabled) {
        last_.reset();
        carrying_ = false;
        wheel_.reset();
        outcome.actions.push_back(action(Kind::reset));
        return;
    }
    if (!running)
        return;
    // Once begun, the drag goes on to its release whatever the modifiers or the position are by
    // then.
    if (last_ && (event.type == Type::leftDragged || event.type == Type::leftUp)) {
        Action pan = action(Kind::pan);
        pan.delta = event.location - *last_;
        pan.carry = carrying_;
        if (!pan.delta.isNull())
            outcome.actions.push_back(pan);
        if (event.type == Type::leftUp) {
            last_.reset();
            carrying_ = false;
            outcome.actions.push_back(action(Kind::release));
        } else {
            last_ = event.location;
        }
        outcome.verdict = PointerVerdict::swallow;
        return;
    }
    // This comes before a grab: the surface first notes the press as a possible native drag, and
    // the grab then clears that note.
    Action track = action(Kind::track, event.location);
    track.type = event.type;
    outcome.actions.push_back(track);

    const quint32 m = event.modifiers;
    const bool gesture = (m & hotkey::controlKey) && (m & hotkey::optionKey) && !(m & hotkey::cmdKey);
    if (!gesture || !viewport.contains(event.location))
        return;
    if (event.type == Type::scroll) {
        // A scroll of 10 gives the factor exp(0.09), about 1.09; one of 100 is bounded to
        // exp(0.35), about 1.42. Opposite scrolls cancel out.
        const double exponent = std::clamp(event.scrollY * zoomPerPoint, -zoomBound, zoomBound);
        Action zoom = action(Kind::zoom, event.location);
        zoom.factor = std::exp(exponent);
        outcome.actions.push_back(zoom);
        outcome.verdict = PointerVerdict::swallow;
    } else if (event.type == Type::leftDown) {
        last_ = event.location;
        carrying_ = m & hotkey::shiftKey;
        Action grab = action(Kind::grab, event.location);
        grab.carry = carrying_;
        outcome.actions.push_back(grab);
        outcome.verdict = PointerVerdict::swallow;
    }
}
