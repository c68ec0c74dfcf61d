// The canvas's pointer gestures: the machine's verdicts and actions for event
// sequences, and, through the sim tap, what the surface makes of them on the
// desktop (pans, the carried window, native drags reported once).
#include "CanvasFixture.h"

#include "canvas/CanvasPointer.h"
#include "canvas/CanvasSurface.h"
#include "platform/HotKeys.h"
#include "platform/sim/SimPointerTaps.h"
#include "support/RecordingShell.h"

#include <cmath>

namespace {
using Type = PointerEvent::Type;
using Kind = CanvasPointer::Action::Kind;
// The two keys that turn scrolling into zooming and a left drag into panning. The tests add ⇧ or ⌘
// to it.
constexpr quint32 gesture = hotkey::controlKey | hotkey::optionKey;

// The defaults describe a plain left-button event, so a test names only what differs.
PointerEvent event(Type type, double x, double y, quint32 modifiers = 0, int button = 0, double scroll = 0)
{
    PointerEvent e;
    e.type = type;
    e.location = QPointF(x, y);
    e.modifiers = modifiers;
    e.button = button;
    e.scrollY = scroll;
    return e;
}
// Button 2 is the one the machine takes for panning; button 3 passes.
PointerEvent middle(Type type, double x, double y)
{
    return event(type, x, y, 0, 2);
}

// The verdict, then the actions other than the track that follows most events.
QString describe(const CanvasPointer::Outcome& outcome)
{
    // Indexed by the verdict's number, so the order of the words must follow the order of
    // PointerVerdict.
    static const char* verdicts[] = { "pass", "swallow", "replay" };
    QString text = QString::fromLatin1(verdicts[int(outcome.verdict)]);
    for (const CanvasPointer::Action& a : outcome.actions) {
        switch (a.kind) {
        case Kind::pan:
            text += QStringLiteral(" pan %1,%2%3").arg(a.delta.x()).arg(a.delta.y()).arg(a.carry ? " carry" : "");
            break;
        case Kind::zoom:
            // The logarithm makes zooming in and out symmetric and easy to read, and three
            // decimals keep rounding out of the comparison.
            text += QStringLiteral(" zoom %1").arg(std::log(a.factor), 0, 'f', 3);
            break;
        case Kind::grab:
            text += a.carry ? QStringLiteral(" grab carry") : QStringLiteral(" grab");
            break;
        case Kind::release:
            text += QStringLiteral(" release");
            break;
        case Kind::reset:
            text += QStringLiteral(" reset");
            break;
        // Left out of the text on purpose, or nearly every expected string would have to name it.
        case Kind::track:
            break;
        }
    }
    return text;
}

// One text in expected for each event, in the same order.
struct Sequence {
    const char* name;
    std::vector<PointerEvent> events;
    QStringList expected;
};

TEST(CanvasPointerMachine, GesturesAndWhatPasses)
{
    // Whether a gesture is taken is decided at the press. A middle press at y 10, above the
    // viewport's top at 25, passes with all its moves, even those inside; a ⌃⌥ drag goes on
    // although its later events carry no modifiers. Pans are differences between neighbouring
    // events, and the release adds its own: 10, then -10 in y, then 5. Ten units of scrolling give
    // 0.090, so -100 would give -0.9 but is held at -0.350.
    const Sequence cases[] = {
        { "a middle click under 4 points is given back at its release",
            { middle(Type::otherDown, 100, 100), middle(Type::otherDragged, 102, 101),
                middle(Type::otherUp, 102, 101) },
            { "swallow", "swallow", "replay" } },
        { "a middle drag pans by every move once it left the press",
            { middle(Type::otherDown, 100, 100), middle(Type::otherDragged, 110, 100),
                middle(Type::otherDragged, 110, 90), middle(Type::otherUp, 115, 90) },
            { "swallow", "swallow pan 10,0", "swallow pan 0,-10", "swallow pan 5,0" } },
        { "a middle drag from outside the viewport is not taken",
            { middle(Type::otherDown, 100, 10), middle(Type::otherDragged, 200, 100), middle(Type::otherUp, 200, 100) },
            { "pass", "pass", "pass" } },
        { "other buttons pass", { event(Type::otherDown, 100, 100, 0, 3), event(Type::otherUp, 100, 100, 0, 3) },
            { "pass", "pass" } },
        { "⌃⌥ scrolling zooms about the pointer, bounded",
            { event(Type::scroll, 500, 500, gesture, 0, 10), event(Type::scroll, 500, 500, gesture, 0, -100) },
            { "swallow zoom 0.090", "swallow zoom -0.350" } },
        { "⌃⌥⌘ scrolling and ⌃⌥ scrolling outside the viewport pass",
            { event(Type::scroll, 500, 500, gesture | hotkey::cmdKey, 0, 10),
                event(Type::scroll, 500, 10, gesture, 0, 10), event(Type::scroll, 500, 500, hotkey::optionKey, 0, 10) },
            { "pass", "pass", "pass" } },
        { "a ⌃⌥ drag pans; ⇧ carries the window",
            { event(Type::leftDown, 300, 300, gesture | hotkey::shiftKey), event(Type::leftDragged, 320, 310),
                event(Type::leftUp, 330, 310) },
            { "swallow grab carry", "swallow pan 20,10 carry", "swallow pan 10,0 carry release" } },
        { "without ⇧ nothing is carried",
            { event(Type::leftDown, 300, 300, gesture), event(Type::leftDragged, 320, 300) },
            { "swallow grab", "swallow pan 20,0" } },
        { "a disabled tap ends the drag, and the next move is no pan",
            { event(Type::leftDown, 300, 300, gesture), event(Type::disabled, 0, 0),
                event(Type::leftDragged, 320, 300) },
            { "swallow grab", "pass reset", "pass" } },
        { "plain left drags pass", { event(Type::leftDown, 300, 300), event(Type::leftDragged, 320, 300) },
            { "pass", "pass" } },
    };
    for (const Sequence& c : cases) {
        // A new machine for each sequence, as a drag left open by one case would change the
        // verdicts of the next.
        CanvasPointer machine;
        // Nothing is taken before this call says that the desktop runs and where its viewport
        // lies, here y 25 to 900.
        machine.setDesktop(true, QRectF(0, 25, 1440, 875));
        QStringList got;
        for (const PointerEvent& e : c.events)
            got << describe(machine.handle(e));
        EXPECT_EQ(got, c.expected) << c.name;
    }

    CanvasPointer stopped;
    stopped.setDesktop(false, QRectF(0, 25, 1440, 875));
    // Both presses lie inside the viewport and would be swallowed by a running desktop.
    EXPECT_EQ(describe(stopped.handle(middle(Type::otherDown, 100, 100))), "pass") << "not running: all passes";
    EXPECT_EQ(describe(stopped.handle(event(Type::leftDown, 100, 100, gesture))), "pass");
}

// Drives the whole way from the sim tap to the desktop, with a recording shell to catch the
// toasts.
class PointerTest : public CanvasFixture {
protected:
    PointerTest() { setAppShell(&shell); }
    ~PointerTest() override
    {
        // Stop and settle come first, as the desktop may still use the shell. The shell is unset
        // before its member is destroyed.
        if (desktop)
            desktop->stop(true);
        settle();
        setAppShell(nullptr);
    }
    PointerVerdict send(const PointerEvent& e)
    {
        // The verdict comes back at once, while effects on the desktop may still be queued.
        // Draining the events lets a test look at the desktop straight after the call. An empty
        // answer counts as pass.
        const std::optional<PointerVerdict> verdict = simPointerTaps().send(e);
        drainEvents();
        return verdict.value_or(PointerVerdict::pass);
    }
    RecordingShell shell;
};

TEST_F(PointerTest, AShiftDragCarriesTheWindowUnderThePointer)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(100, 100, 400, 300));
    const SimWindow b = window(701, "B", QRectF(700, 100, 400, 300));
    start();
    // Without a tap no event would be swallowed, so the rest of the test would have nothing to
    // show.
    ASSERT_EQ(simPointerTaps().taps(), 1);
    // ⇧ matters at the press only; the events after it carry no modifiers and still move the plane
    // by 50,20.
    EXPECT_EQ(send(event(Type::leftDown, 200, 150, gesture | hotkey::shiftKey)), PointerVerdict::swallow);
    EXPECT_EQ(send(event(Type::leftDragged, 250, 170)), PointerVerdict::swallow);
    EXPECT_EQ(send(event(Type::leftUp, 250, 170)), PointerVerdict::swallow);
    project();
    // The pan moves all boxes on the screen, and the carried one is shifted back by as much in the
    // plane. So A stays, and B goes from 700,100 to 750,120.
    EXPECT_EQ(frameOf(a), QRectF(100, 100, 400, 300)) << "carried: it kept its place on the screen";
    EXPECT_EQ(frameOf(b), QRectF(750, 120, 400, 300)) << "the plane moved under it";

    // Outside every window, ⇧ carries nothing.
    send(event(Type::leftDown, 600, 700, gesture | hotkey::shiftKey));
    send(event(Type::leftDragged, 610, 700));
    send(event(Type::leftUp, 610, 700));
    project();
    EXPECT_EQ(frameOf(a), QRectF(110, 100, 400, 300));
    EXPECT_EQ(frameOf(b), QRectF(760, 120, 400, 300));
}

TEST_F(PointerTest, ANativeDragIsReportedOnceAtItsRelease)
{
    app(701, "Safari");
    const SimWindow a = window(701, "A", QRectF(100, 100, 400, 300));
    start();
    // A press on the window's edge, within 8 points, then a drag.
    send(event(Type::leftDown, 95, 200));
    send(event(Type::leftDragged, 120, 200));
    send(event(Type::leftDragged, 140, 200));
    EXPECT_TRUE(desktop->sampling.isEmpty()) << "nothing before the release";
    send(event(Type::leftUp, 140, 200));
    // The release puts the window into sampling, which is how the desktop learns that its frame
    // may have changed.
    EXPECT_EQ(desktop->sampling, QSet<qint64> { a.number });
    settle();
    // The window leaves sampling only once the release delay has passed, so the clock is moved on
    // by that much.
    advance(CanvasDesktop::releaseDelay);
    EXPECT_TRUE(desktop->sampling.isEmpty());
    // A second release without a press must not report the drag again.
    send(event(Type::leftUp, 140, 200));
    EXPECT_TRUE(desktop->sampling.isEmpty()) << "one report per drag";

    // A press without a drag, and a drag on no window, report nothing.
    send(event(Type::leftDown, 200, 200));
    send(event(Type::leftUp, 200, 200));
    send(event(Type::leftDown, 900, 700));
    send(event(Type::leftDragged, 910, 700));
    send(event(Type::leftUp, 910, 700));
    EXPECT_TRUE(desktop->sampling.isEmpty());
}

TEST_F(PointerTest, WithoutATapTheMonitorKeepsTheDragsAndAToastSaysHowToPan)
{
    // Has to come before start(), which is when the surface asks for its tap.
    simPointerTaps().setRefuseTaps(true);
    app(701, "Safari");
    window(701, "A", QRectF(100, 100, 400, 300));
    start();
    EXPECT_EQ(simPointerTaps().taps(), 0);
    // The monitor takes the tap's place as the source of events. Native drags can still be
    // followed, but the ⌃⌥ and middle-button gestures need a tap that can swallow, so the toast
    // names another way to pan.
    EXPECT_EQ(simPointerTaps().monitors(), 1);
    // Asserted and not merely expected, because the next line reads the first toast.
    ASSERT_EQ(shell.toasts.size(), 1);
    EXPECT_EQ(shell.toasts[0].info, "Zum Navigieren direkt am Hintergrund ziehen.");
    send(event(Type::leftDown, 200, 110));
    send(event(Type::leftDragged, 220, 110));
    send(event(Type::leftUp, 220, 110));
    // The report at the release works as it does with a tap.
    EXPECT_EQ(desktop->sampling.size(), 1);
    desktop->stop(true);
    EXPECT_EQ(simPointerTaps().monitors(), 0) << "the monitor goes with the surface";
}

} // namespace
