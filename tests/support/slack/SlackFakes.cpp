/*
 * Logs the Slack client's calls and passes them on to the real classes, with one exception: a
 * channel load goes no further than the fake's own list, where the test finds its callbacks.
 * Registration makes a model's creation step build the fake connection.
 */
#include "support/slack/SlackFakes.h"

#include "panel/Model.h"

FakeSlack::FakeSlack(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("SlackConnection"));
}

void FakeSlack::clearSession()
{
    log_.add(QStringLiteral("SlackConnection.clearSession"));
    SlackConnection::clearSession();
    // Loads still waiting belong to the old session; their callbacks are dropped without being
    // run.
    loads.clear();
}

void FakeSlack::channels(std::function<void()> loading, std::function<void(SlackChannels)> done)
{
    log_.add(QStringLiteral("SlackConnection.channels"));
    // The base class is not called, so neither callback runs until the test takes it from the list
    // and calls it.
    loads.append({ std::move(loading), std::move(done) });
}

void FakeSlack::open(Model& model, const SlackRoom& room)
{
    log_.add(QStringLiteral("Model.openSlack ") + room.id);
    SlackConnection::open(model, room);
}

void FakeSlackTimeline::fetch(
    SlackInbox& inbox, bool older, bool background, SlackTaskRef task, std::function<void()> done)
{
    log_.add(older ? QStringLiteral("SlackTimeline.fetch older") : QStringLiteral("SlackTimeline.fetch"));
    SlackTimeline::fetch(inbox, older, background, std::move(task), std::move(done));
}

void FakeSlackTimeline::send(SlackInbox& inbox)
{
    log_.add(QStringLiteral("SlackTimeline.send"));
    SlackTimeline::send(inbox);
}

void FakeSlackControls::pasteToken()
{
    log_.add(QStringLiteral("SlackControls.pasteToken"));
    SlackControls::pasteToken();
}

namespace {
const FakesRegistration slackFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.model("slack", [&log](Model& m) {
        m.slack = makeOwned<SlackConnection, FakeSlack>(log);
        // The inbox needs its model set by hand, before its change signal is followed.
        m.slack->inbox->model = &m;
        m.follow(m.slack->inbox.get(), &SlackInbox::changed);
    });
});
} // namespace
