#include "dock/SystemFigures.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// A /proc of the test's own: the summed processor line and the memory figures.
struct SystemFiguresTest : ::testing::Test {
    void plant(const QByteArray& cpu, double usedGiB = 4.26, double totalGiB = 16)
    {
        env.write(QStringLiteral("proc/stat"), "cpu  " + cpu + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n");
        const auto kib = [](double gib) { return QByteArray::number(qint64(gib * 1024 * 1024)); };
        env.write(QStringLiteral("proc/meminfo"),
            "MemTotal:       " + kib(totalGiB) + " kB\nMemFree:        " + kib(1)
                + " kB\nMemAvailable:   " + kib(totalGiB - usedGiB) + " kB\nBuffers:  100 kB\n");
    }
    QString root() const { return env.path(QStringLiteral("proc")); }

    TestEnv env;
};

TEST_F(SystemFiguresTest, MemoryFirstThenTheLoadOfTheLastSecond)
{
    // user nice system idle iowait irq softirq steal guest guest_nice
    plant("100 0 100 700 100 0 0 0 0 0");
    SystemFigures figures(root());
    EXPECT_EQ(figures.loadText(), "CPU …");
    EXPECT_EQ(figures.memoryText(), "RAM …");
    figures.start();
    EXPECT_EQ(figures.loadText(), "CPU …") << "one sample gives no load";
    EXPECT_EQ(figures.memoryText(), "RAM 4.3 GB");

    // 100 ticks later, 63 of them busy (waiting for the disk counts as idle).
    plant("140 3 120 727 110 0 0 0 0 0", 2.04);
    env.clock().advance(1);
    EXPECT_EQ(figures.loadText(), "CPU 63 %");
    EXPECT_EQ(figures.memoryText(), "RAM 2.0 GB");

    // No ticks in between: the load stays.
    env.clock().advance(1);
    EXPECT_EQ(figures.loadText(), "CPU 63 %");

    // A missing file changes nothing.
    env.write(QStringLiteral("proc/stat"), "");
    env.clock().advance(1);
    EXPECT_EQ(figures.loadText(), "CPU 63 %");
    EXPECT_EQ(figures.memoryText(), "RAM 2.0 GB");

    // Shown again: starts empty.
    figures.stop();
    env.write(QStringLiteral("proc/stat"), "garbage\n");
    figures.start();
    EXPECT_EQ(figures.loadText(), "CPU …");
    EXPECT_EQ(figures.memoryText(), "RAM …");
}

TEST_F(SystemFiguresTest, LoadIsClampedAndRoundedHalfAwayFromZero)
{
    struct Case {
        SystemSample next;
        const char* text;
    };
    const SystemSample first { 1000, 500, 0 };
    for (const Case& c : {
             Case { { 1100, 650, 0 }, "CPU 0 %" }, // more idle than ticks
             Case { { 1100, 450, 0 }, "CPU 100 %" }, // idle went backwards
             Case { { 1200, 599, 0 }, "CPU 51 %" }, // 50.5 %
             Case { { 1200, 601, 0 }, "CPU 50 %" }, // 49.5 %
         }) {
        SystemFigures figures(root());
        figures.take(first);
        figures.take(c.next);
        EXPECT_EQ(figures.loadText(), c.text);
    }
}

TEST_F(SystemFiguresTest, TheMachinesOwnCountersRead)
{
    const auto sample = readSystemSample();
    ASSERT_TRUE(sample);
    EXPECT_GT(sample->total, 0);
    EXPECT_GT(sample->usedBytes, 0);
}

} // namespace
