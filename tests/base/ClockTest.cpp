#include "base/Clock.h"
#include "base/Queues.h"
#include "support/TestEnv.h"

#include <QObject>

#include <atomic>

#include <gtest/gtest.h>

TEST(ManualClock, DebounceAndOrder)
{
    TestEnv env;
    ManualClock& clock = env.clock();
    QStringList fired;
    TimerHandle first = appClock().after(0.085, nullptr, [&] { fired << "a"; });
    appClock().after(0.085, nullptr, [&] { fired << "b"; });
    first.cancel();
    clock.advance(0.084);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(0.001);
    EXPECT_EQ(fired, QStringList({ "b" }));
    EXPECT_FALSE(first.active());
}

TEST(ManualClock, RepeatingTimersAndContextLifetime)
{
    TestEnv env;
    int ticks = 0, orphan = 0;
    TimerHandle every = appClock().every(1.0, nullptr, [&] { ++ticks; });
    auto context = std::make_unique<QObject>();
    appClock().after(0.5, context.get(), [&] { ++orphan; });
    context.reset();
    env.clock().advance(3.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(orphan, 0);
    every.cancel();
    env.clock().advance(3.0);
    EXPECT_EQ(ticks, 3);
    // Work scheduled by work that runs falls due in the same advance.
    int chained = 0;
    appClock().after(0.1, nullptr, [&] { appClock().after(0.1, nullptr, [&] { ++chained; }); });
    env.clock().advance(0.2);
    EXPECT_EQ(chained, 1);
}

TEST(QtClock, FiresOnTheMainThread)
{
    std::atomic<bool> done { false };
    bool onMainThread = false;
    QObject context;
    appClock().after(0.01, &context, [&] {
        onMainThread = isMainThread();
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 5));
    EXPECT_TRUE(onMainThread);
}

TEST(SerialQueue, RunsInOrderOneAtATime)
{
    SerialQueue queue("local.delvane.test");
    std::vector<int> order;
    std::atomic<int> running { 0 };
    bool overlapped = false;
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    queue.drain();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}
