// The one line a start with "--open-slack" prints once the Slack page has loaded:
// it follows the run's launch options, not the test program's command line.
#include "PanelFixture.h"

#include "base/LaunchOptions.h"
#include "slack/SlackConnection.h"

namespace {

class SlackReport : public PanelTest {
protected:
    ~SlackReport() override { setLaunchOptions(std::nullopt); }

    // Opens the Slack page, finishes its load with `outcome` and answers what was printed.
    std::string load(const SlackChannels& outcome)
    {
        m().go("slack");
        EXPECT_EQ(slackLoads().size(), 1);
        if (slackLoads().isEmpty())
            return {};
        auto [loading, done] = slackLoads().takeFirst();
        ::testing::internal::CaptureStdout();
        loading();
        done(outcome);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(SlackReport, PrintedOnlyWhenTheRunOpensSlack)
{
    TestRegistry::firstParty();
    const SlackChannels noToken { std::nullopt, std::nullopt, true };
    EXPECT_EQ(load(noToken), "");

    LaunchOptions options;
    options.openSlack = true;
    setLaunchOptions(options);
    m().go("jobs");
    EXPECT_EQ(load(noToken), "Slack setup channels 0 panel false\n");

    m().go("jobs");
    shell.visible = true;
    EXPECT_EQ(load({ QList<Record> {}, std::nullopt }), "Slack error channels 0 panel true\n");
}

} // namespace
