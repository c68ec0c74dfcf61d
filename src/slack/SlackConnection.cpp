#include "slack/SlackConnection.h"

#include "base/Queues.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

SlackConnection::SlackConnection()
    : inbox(std::make_unique<SlackInbox>())
{
}
SlackConnection::~SlackConnection() = default;

void SlackConnection::clearSession()
{
    inbox->reset();
    ++revision;
    for (auto& callback : std::exchange(pending, {}))
        callback(std::nullopt);
}

void SlackConnection::channels(std::function<void()>, std::function<void(SlackChannels)> done)
{
    // Nothing reads the keychain yet: the page must not wait for it.
    onMain([done = std::move(done)] {
        done({ std::nullopt,
            SlackError::general(QStringLiteral("Slack ist in dieser Version von Delvane noch nicht eingebaut.")),
            false });
    });
}

void SlackConnection::open(Model& model, const SlackRoom& room)
{
    if (!plugins().enabled(QStringLiteral("slack")))
        return;
    model.reset(QStringLiteral("slackRoom"), true, std::nullopt);
    model.pageParam = room.id;
    inbox->active = inbox->timeline(room, std::nullopt);
    model.announce();
}
