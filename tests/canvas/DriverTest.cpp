// One window driven through the accessibility sim: the order of its writes, its
// restore, minimising and its wait, the user's own minimising, full screen and
// the parking corner.
#include "CanvasFixture.h"

#include "canvas/CanvasWindowDriver.h"
#include "tiling/TilingWindow.h"

#include <functional>

namespace {

// Every test gets a window and its driver from drive(), calls the driver directly, and then
// compares what the accessibility sim logged or the frame the window ended up with. Time is the
// number `now`: a sleep of the driver only adds to it, so no test waits in earnest.
class DriverTest : public CanvasFixture {
protected:
    DriverTest()
    {
        editor = app(501, QStringLiteral("Editor"));
        // setTiming is static, so these two functions serve every driver until they are replaced.
        // onSleep runs after the clock has moved on, which lets a test change the window between
        // two polls.
        CanvasWindowDriver::setTiming({ [this] { return now; },
            [this](double seconds) {
                now += seconds;
                ++sleeps;
                if (onSleep)
                    onSleep();
            } });
    }
    // The lambdas capture this fixture and would outlive it in the static timing, so they are
    // replaced here.
    ~DriverTest() override { CanvasWindowDriver::setTiming({}); }

    // Each call makes a new window and overwrites w, so writes(w) and frameOf(w) speak of the
    // driver made last. The log is cleared at the end, which leaves only what the driver itself
    // does.
    std::shared_ptr<CanvasWindowDriver> drive(const QRectF& frame, const CanvasEdge& edge = {})
    {
        w = window(501, QStringLiteral("Text"), frame);
        WindowInfo info;
        info.owner = 501;
        info.id = quint32(w.number);
        info.title = QStringLiteral("Text");
        info.element = w.element;
        info.rect = frame;
        auto node = std::make_shared<TilingWindow>(w.number, editor, info, frame, w.element);
        simAccessibility().clearLog();
        return std::make_shared<CanvasWindowDriver>(node, edge);
    }

    RunningApp editor;
    SimWindow w;
    double now = 1000;
    int sleeps = 0;
    std::function<void()> onSleep;
};

TEST_F(DriverTest, WritesInTheOrderThatLetsTheWindowLand)
{
    // Each row starts from a window of 600x400 at (100,100). A target of 500x300 is smaller, so
    // its size goes first; 700x500 is larger, so the position goes first.
    struct Case {
        const char* what;
        bool verified; // the first full write happened already
        QRectF target;
        bool resize, returning;
        QStringList writes;
    } cases[] = {
        { "same size, verified: the position alone", true, QRectF(300, 200, 600, 400), false, false,
            { "AXPosition (300,200)" } },
        { "first write: full, but the size only with resize", false, QRectF(300, 200, 600, 400), false, false,
            { "AXPosition (300,200)" } },
        { "shrinking: size first", true, QRectF(300, 200, 500, 300), true, false,
            { "AXSize 500x300", "AXPosition (300,200)" } },
        { "shrinking back home: the size again", true, QRectF(300, 200, 500, 300), true, true,
            { "AXSize 500x300", "AXPosition (300,200)", "AXSize 500x300" } },
        { "growing: position, then size", true, QRectF(300, 200, 700, 500), true, false,
            { "AXPosition (300,200)", "AXSize 700x500" } },
        { "a new size without resize is not written", true, QRectF(300, 200, 700, 500), false, false,
            { "AXPosition (300,200)" } },
    };
    for (const Case& c : cases) {
        auto driver = drive(QRectF(100, 100, 600, 400));
        driver->verifyNext = !c.verified;
        driver->setFrame(c.target, c.resize, c.returning);
        EXPECT_EQ(writes(w), c.writes) << c.what;
        EXPECT_TRUE(driver->touched);
        EXPECT_FALSE(driver->verifyNext);
        // desired keeps the whole target even where the size was held back: in the last row it is
        // 700x500 although only the position was written.
        EXPECT_EQ(driver->desired, c.target) << c.what;
    }
}

TEST_F(DriverTest, AFailedPositionWriteBecomesAFullWrite)
{
    auto driver = drive(QRectF(100, 100, 600, 400));
    // With no full write due, setFrame tries the position alone, and the failure of that write
    // leads to the full one. As resize is false, the full write has only the position in it, hence
    // the same entry twice; the log has failed attempts too.
    driver->verifyNext = false;
    simAccessibility().failWrites(AX::position);
    driver->setFrame(QRectF(300, 200, 600, 400), false, false);
    EXPECT_EQ(writes(w), (QStringList { "AXPosition (300,200)", "AXPosition (300,200)" }));
    EXPECT_EQ(driver->last, QRectF(100, 100, 600, 400)) << "the frame read back tells what happened";
}

TEST_F(DriverTest, RestoreWritesNothingToAnUntouchedWindowAndRetriesOnce)
{
    auto untouched = drive(QRectF(100, 100, 600, 400));
    untouched->restore();
    EXPECT_TRUE(writes(w).isEmpty());

    // A window that will not go back: two tries, not three.
    auto stuck = drive(QRectF(100, 100, 600, 400));
    stuck->setFrame(QRectF(500, 300, 600, 400), true, false);
    simAccessibility().ignoreWrites(AX::position);
    simAccessibility().clearLog();
    stuck->restore();
    EXPECT_EQ(simAccessibility().count(QStringLiteral("set %1 AXPosition").arg(w.element.ref)), 2);

    simAccessibility().ignoreWrites(AX::position, false);
    auto moved = drive(QRectF(100, 100, 600, 400));
    // The window shrinks to 300x200 here, so going home is growth, and restore writes the position
    // before the size.
    moved->setFrame(QRectF(500, 300, 300, 200), true, false);
    simAccessibility().clearLog();
    moved->restore();
    EXPECT_EQ(frameOf(w), QRectF(100, 100, 600, 400));
    EXPECT_EQ(writes(w), (QStringList { "AXPosition (100,100)", "AXSize 600x400" }));
}

TEST_F(DriverTest, UnminimisingWaitsForTwoEqualPollsOrTheTimeLimit)
{
    // A poll is one sleep followed by a reading, and two equal readings in a row end the wait. At
    // rest, one sleep is enough; after three moves the fourth sleep brings the first equal
    // reading.
    struct Case {
        const char* what;
        int movingPolls; // the window is still sliding back for this many polls
        int sleeps;
    } cases[] = {
        { "at rest at once", 0, 1 },
        { "sliding for three polls", 3, 4 },
        { "never at rest: 1.15 s", 1000, 26 },
    };
    for (const Case& c : cases) {
        auto driver = drive(QRectF(100, 100, 600, 400));
        simAccessibility().put(w.element, AX::minimized, true);
        sleeps = 0;
        int moving = c.movingPolls;
        onSleep = [&] {
            // The counter drops before it is used, so from 3 the window stands at x = 102, 101 and
            // 100 and then stays there. With 1000 it never repeats a position, and only the time
            // limit ends the wait.
            if (moving-- > 0)
                simAccessibility().put(w.element, AX::position, QPointF(100 + moving, 100));
        };
        const double before = now;
        EXPECT_TRUE(driver->setMinimized(false)) << c.what;
        EXPECT_EQ(sleeps, c.sleeps) << c.what;
        EXPECT_LE(now - before, CanvasWindowDriver::settleLimit + CanvasWindowDriver::pollInterval) << c.what;
        // onSleep refers to `moving`, which ends with this pass of the loop.
        onSleep = nullptr;
    }
}

TEST_F(DriverTest, AMinimiseThatCannotCompleteCountsOnlyWhenItIsSeen)
{
    struct Case {
        const char* what;
        // pending makes the sim answer the write as not completed, sticks says whether the window
        // really becomes minimised. Only the row where the answer is pending and the window never
        // gets there gives false.
        bool pending, sticks;
        bool result;
    } cases[] = {
        { "done and seen", false, true, true },
        { "done, never seen: counts after the wait", false, false, true },
        { "busy, then seen", true, true, true },
        { "busy, never seen", true, false, false },
    };
    for (const Case& c : cases) {
        auto driver = drive(QRectF(100, 100, 600, 400));
        simAccessibility().answerPending(AX::minimized, c.pending);
        simAccessibility().ignoreWrites(AX::minimized, !c.sticks);
        EXPECT_EQ(driver->setMinimized(true), c.result) << c.what;
        simAccessibility().answerPending(AX::minimized, false);
        simAccessibility().ignoreWrites(AX::minimized, false);
    }
    auto refused = drive(QRectF(100, 100, 600, 400));
    simAccessibility().failWrites(AX::minimized);
    sleeps = 0;
    EXPECT_FALSE(refused->setMinimized(true));
    EXPECT_EQ(sleeps, 0) << "a refused write returns at once";
    simAccessibility().failWrites(AX::minimized, false);
}

TEST_F(DriverTest, AWindowTheUserMinimisedIsLeftAloneUntilItIsBack)
{
    auto driver = drive(QRectF(100, 100, 600, 400));
    // put changes the window without an entry in the log, so this stands for the user's own
    // minimising.
    simAccessibility().put(w.element, AX::minimized, true);
    driver->project(QRectF(300, 200, 600, 400));
    EXPECT_TRUE(driver->manual);
    EXPECT_TRUE(writes(w).isEmpty());
    driver->project(std::nullopt);
    EXPECT_FALSE(driver->parkExplicitly());
    EXPECT_TRUE(writes(w).isEmpty());
    EXPECT_EQ(driver->changedFrame(), std::nullopt) << "still minimised";

    simAccessibility().put(w.element, AX::minimized, false);
    simAccessibility().put(w.element, AX::position, QPointF(40, 50));
    // The first look after the window is back reports the frame the user left, clears manual and
    // asks for a full write next time. The reported frame then counts as known, so the second look
    // finds nothing.
    EXPECT_EQ(driver->changedFrame(), QRectF(40, 50, 600, 400));
    EXPECT_FALSE(driver->manual);
    EXPECT_TRUE(driver->verifyNext);
    EXPECT_EQ(driver->changedFrame(), std::nullopt) << "nothing new since";
}

TEST_F(DriverTest, AFullScreenWindowIsNeverParkedProjectedOrRestored)
{
    auto driver = drive(QRectF(100, 100, 600, 400));
    // touched and a stale last are set by hand so that restore and changedFrame would have a
    // reason to act; full screen alone must hold them back.
    driver->touched = true;
    driver->last = QRectF(0, 0, 10, 10);
    simAccessibility().put(w.element, AX::fullScreen, true);
    EXPECT_FALSE(driver->parkExplicitly());
    driver->project(QRectF(300, 200, 600, 400));
    driver->project(std::nullopt);
    driver->restore();
    EXPECT_EQ(driver->changedFrame(), std::nullopt);
    EXPECT_TRUE(simAccessibility().log().isEmpty());
}

TEST_F(DriverTest, ParkingSendsTheWindowToTheCornerLeavingASliver)
{
    // With one display the window's top left goes one point inside the bottom right corner. With a
    // second display to the right it would show there, so the window goes out on the left: 1 - 800
    // = -799 leaves one point of its width of 800.
    struct Case {
        CanvasEdge edge;
        QString write;
    } cases[] = {
        { CanvasEdge(QRectF(0, 0, 1440, 900), { QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1000, 900) }),
            "AXPosition (-799,899)" },
        { CanvasEdge(QRectF(0, 0, 1440, 900), { QRectF(0, 0, 1440, 900) }), "AXPosition (1439,899)" },
    };
    for (const Case& c : cases) {
        auto driver = drive(QRectF(100, 100, 800, 400), c.edge);
        driver->project(std::nullopt);
        EXPECT_EQ(writes(w), QStringList { c.write });
        EXPECT_TRUE(driver->outside);
        driver->project(std::nullopt);
        EXPECT_EQ(writes(w).size(), 1) << "already outside";
        // Back in view: the frame is set whole, as a returning window.
        driver->project(QRectF(300, 200, 800, 400));
        EXPECT_FALSE(driver->outside);
        EXPECT_EQ(writes(w).mid(1), (QStringList { "AXPosition (300,200)" }));
    }
}

TEST_F(DriverTest, AParkedWindowComesBackWhole)
{
    auto driver = drive(QRectF(100, 100, 600, 400));
    // Explicit parking minimises the window instead of moving it; writes(w) does not show that.
    ASSERT_TRUE(driver->parkExplicitly());
    EXPECT_TRUE(minimized(w));
    driver->project(std::nullopt);
    EXPECT_TRUE(writes(w).isEmpty()) << "parked is out of view already";
    driver->project(QRectF(300, 200, 600, 400));
    EXPECT_FALSE(minimized(w));
    EXPECT_FALSE(driver->parked);
    EXPECT_EQ(writes(w), (QStringList { "AXSize 600x400", "AXPosition (300,200)", "AXSize 600x400" }));
}

TEST_F(DriverTest, ZoomedProjectionsReportWhatAWindowRefusedToShrinkTo)
{
    auto driver = drive(QRectF(100, 100, 800, 400));
    driver->verifyNext = false;
    simAccessibility().ignoreWrites(AX::size);
    // The result names only the sides that stayed too large: the width is still 800 instead of
    // 400, while a height of 400 against 399.5 is within tolerance and gives 0.
    EXPECT_EQ(driver->projectZoomed(QRectF(50, 50, 400, 399.5)), QSizeF(800, 0));
    EXPECT_FALSE(driver->hasReturned(QRectF(50, 50, 400, 399.5), true)) << "still too wide";
    EXPECT_TRUE(driver->hasReturned(QRectF(50, 50, 400, 399.5), false));
    simAccessibility().ignoreWrites(AX::size, false);
    EXPECT_EQ(driver->projectZoomed(QRectF(50, 50, 300, 200)), std::nullopt);
    EXPECT_TRUE(driver->hasReturned(QRectF(50, 50, 300, 200), true));
}

TEST_F(DriverTest, ATerminatedApplicationMakesEveryOperationDoNothing)
{
    auto driver = drive(QRectF(100, 100, 600, 400));
    simWorkspace().quitApp(501);
    driver->project(QRectF(300, 200, 600, 400));
    driver->project(std::nullopt);
    EXPECT_FALSE(driver->parkExplicitly());
    driver->restore();
    EXPECT_TRUE(simAccessibility().log().isEmpty());
}

} // namespace
