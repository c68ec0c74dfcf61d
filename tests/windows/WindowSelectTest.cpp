#include "base/Queues.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "windows/WindowInfo.h"

#include <gtest/gtest.h>

namespace {
constexpr qint32 pid = 310;
const QRectF doc(100, 100, 400, 300);

class WindowSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.pid = pid;
        app.name = "Editor";
        app.bundleId = "com.example.editor";
        ws.addApp(app);
        ws.clearCalls();
    }

    // Runs select and waits for its completion; returns how often it ran.
    int select(const WindowInfo& window, bool close = false)
    {
        int runs = 0;
        window.select(app, close, [&runs] { ++runs; });
        settle();
        return runs;
    }

    // Lets queued Accessibility work and the main-thread hand-offs finish.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            WindowInfo::access().drain();
            drainEvents();
        }
    }

    void advance(double seconds)
    {
        env.clock().advance(seconds);
        settle();
    }

    WindowInfo windowFor(const AXElement& element, std::optional<quint32> id = 1, bool minimized = false)
    {
        return WindowInfo { std::nullopt, id, "Doc", element, minimized, doc };
    }

    QString raiseOf(const AXElement& element) { return QStringLiteral("perform %1 AXRaise").arg(element.ref); }

    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    SimAccessibility& ax = simAccessibility();
    RunningApp app;
};

TEST_F(WindowSelectTest, RaisesFocusesAndActivatesInOrder)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.clearLog();
    EXPECT_EQ(select(windowFor(w)), 1);
    EXPECT_EQ(ws.calls(), QStringList { "activate 310 0" });
    const QString ref = QString::number(w.ref);
    EXPECT_EQ(ax.log(),
        (QStringList { "timeout app310 0.25", "timeout " + ref + " 0.25", "set app310 AXFrontmost true",
            "set " + ref + " AXMain true", "set app310 AXFocusedWindow " + ref, "perform " + ref + " AXRaise" }));
    // The focus stuck: the second look finds the window focused and does nothing.
    advance(0.2);
    EXPECT_EQ(ax.count(raiseOf(w)), 1);
}

TEST_F(WindowSelectTest, RaisesAgainAfterAShortDelayWhenTheFocusDidNotStick)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.ignoreWrites(AX::focusedWindow);
    select(windowFor(w));
    advance(0.13);
    EXPECT_EQ(ax.count(raiseOf(w)), 1);
    advance(0.01);
    EXPECT_EQ(ax.count(raiseOf(w)), 2);
}

TEST_F(WindowSelectTest, OnlyTheNewerOfTwoQuickRequestsRaisesAgain)
{
    const AXElement first = ax.addWindow(pid, "First", doc);
    const AXElement second = ax.addWindow(pid, "Second", doc);
    ax.ignoreWrites(AX::focusedWindow);
    select(windowFor(first));
    const QUuid afterFirst = WindowInfo::focusRequest();
    advance(0.1);
    select(windowFor(second, 2));
    EXPECT_NE(WindowInfo::focusRequest(), afterFirst);
    advance(0.05); // the first request's second raise falls due here
    EXPECT_EQ(ax.count(raiseOf(first)), 1);
    EXPECT_EQ(ax.count(raiseOf(second)), 1);
    advance(0.1);
    EXPECT_EQ(ax.count(raiseOf(first)), 1);
    EXPECT_EQ(ax.count(raiseOf(second)), 2);
}

TEST_F(WindowSelectTest, MinimisedWindowIsRestoredAndRaisedAgainLater)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc, true);
    select(windowFor(w, std::nullopt, true));
    const QString ref = QString::number(w.ref);
    EXPECT_TRUE(ax.log().contains("set " + ref + " AXMinimized false"));
    // The focus is right, but the window reads as minimised again: raise once more.
    ax.put(w, AX::minimized, true);
    advance(0.3);
    EXPECT_EQ(ax.count(raiseOf(w)), 1);
    advance(0.08);
    EXPECT_EQ(ax.count(raiseOf(w)), 2);
}

TEST_F(WindowSelectTest, NoSecondRaiseOnceAnotherApplicationIsActive)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.ignoreWrites(AX::focusedWindow);
    select(windowFor(w));
    RunningApp other;
    other.pid = 999;
    other.active = true;
    ws.addApp(other);
    advance(0.2);
    EXPECT_EQ(ax.count(raiseOf(w)), 1);
}

TEST_F(WindowSelectTest, UnhidesAndYieldsActivationWhenThisProgramIsActive)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    app.hidden = true;
    ws.addApp(app);
    ws.setSelfActive(true);
    ws.clearCalls();
    select(windowFor(w));
    EXPECT_EQ(ws.calls(), (QStringList { "unhide 310", "yieldActivation 310", "activate 310 0" }));
}

TEST_F(WindowSelectTest, WithoutElementTheWindowIsFoundByItsNumber)
{
    simWindowServer().addWindow(pid, 7, "Doc", doc);
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.clearLog();
    select(WindowInfo { std::nullopt, 7u, "Doc", std::nullopt, false, doc });
    EXPECT_EQ(ax.count(raiseOf(w)), 1);
}

TEST_F(WindowSelectTest, WithoutAnyElementNothingIsDoneButTheCompletion)
{
    ax.addWindow(pid, "Doc", doc);
    ax.clearLog();
    EXPECT_EQ(select(WindowInfo { std::nullopt, 7u, "Doc", std::nullopt, false, doc }), 1);
    EXPECT_EQ(ax.count("perform"), 0);
    EXPECT_EQ(ax.count("set"), 0);
}

TEST_F(WindowSelectTest, WithoutTrustActivatesAndCompletesAtOnce)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.setTrusted(false);
    ax.clearLog();
    bool done = false;
    windowFor(w).select(app, false, [&done] { done = true; });
    EXPECT_TRUE(done);
    settle();
    EXPECT_EQ(ws.calls(), QStringList { "activate 310 0" });
    EXPECT_TRUE(ax.log().isEmpty());
}

TEST_F(WindowSelectTest, TerminatedApplicationOrForeignOwnerOnlyCompletes)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    ax.clearLog();
    WindowInfo foreign = windowFor(w);
    foreign.owner = pid + 1;
    const QUuid before = WindowInfo::focusRequest();
    bool done = false;
    foreign.select(app, false, [&done] { done = true; });
    EXPECT_TRUE(done);

    ws.quitApp(pid);
    ws.clearCalls();
    done = false;
    windowFor(w).select(app, false, [&done] { done = true; });
    EXPECT_TRUE(done);
    settle();
    EXPECT_TRUE(ws.calls().isEmpty());
    EXPECT_TRUE(ax.log().isEmpty());
    EXPECT_EQ(WindowInfo::focusRequest(), before);
}

TEST_F(WindowSelectTest, ClosePressesTheCloseButtonWithoutActivating)
{
    const AXElement w = ax.addWindow(pid, "Doc", doc);
    const AXValue button = ax.attribute(w, AX::closeButton);
    ax.clearLog();
    const QUuid before = WindowInfo::focusRequest();
    EXPECT_EQ(select(windowFor(w), true), 1);
    EXPECT_EQ(ax.log(), QStringList { "perform " + describe(button) + " AXPress" });
    EXPECT_TRUE(ws.calls().isEmpty());
    EXPECT_EQ(WindowInfo::focusRequest(), before);
    // The window is gone from the application's list.
    EXPECT_TRUE(std::get<QList<AXElement>>(ax.attribute(ax.application(pid), AX::windows)).isEmpty());
}

TEST_F(WindowSelectTest, CloseWithoutElementClosesNothing)
{
    simWindowServer().addWindow(pid, 7, "Doc", doc);
    ax.addWindow(pid, "Doc", doc);
    ax.clearLog();
    EXPECT_EQ(select(WindowInfo { std::nullopt, 7u, "Doc", std::nullopt, false, doc }, true), 1);
    EXPECT_TRUE(ax.log().isEmpty());
}

TEST_F(WindowSelectTest, MinimizeFocusedMinimisesTheFocusedWindow)
{
    ax.addWindow(pid, "Back", doc);
    const AXElement front = ax.addWindow(pid, "Front", doc);
    ax.put(ax.application(pid), AX::focusedWindow, front);
    ax.clearLog();
    bool done = false;
    WindowInfo::minimizeFocused(pid, [&done] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(
        ax.log(), (QStringList { "timeout app310 0.35", QStringLiteral("set %1 AXMinimized true").arg(front.ref) }));

    // No focused window: nothing to minimise, the completion still runs.
    ax.put(ax.application(pid), AX::focusedWindow, std::monostate {});
    ax.clearLog();
    done = false;
    WindowInfo::minimizeFocused(pid, [&done] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(ax.count("set"), 0);
}
} // namespace
