#include "tiling/internal/TilingChecks.h"

#include <gtest/gtest.h>

#include <unistd.h>

// The tiling model's self-check holds on the model as built and prints its line.
// (A failed expectation would end the process with the fatal-error line; the
// child process keeps that from taking the other tests along.)
TEST(TilingCheck, PassesAndPrintsItsLine)
{
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            selfcheck::tilingTests();
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Tiling · columns, tabs, splits, all shortcuts, 1500 transitions and 10 desktops OK\n$");
}
