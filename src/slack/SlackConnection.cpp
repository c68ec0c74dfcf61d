#include "slack/SlackConnection.h"

#include "base/Queues.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

QString SlackFailure::description() const
{
    if (missingToken())
        return QStringLiteral("Kein Slack-Token gespeichert.");
    if (code == unavailable().code)
        return QStringLiteral("Slack ist in dieser Version von Delvane noch nicht eingebaut.");
    if (!needed.isEmpty())
        return QStringLiteral("Slack verweigert den Zugriff (%1). Benötigte Berechtigung: %2").arg(code, needed);
    return QStringLiteral("Slack meldet einen Fehler: %1").arg(code);
}

void SlackTimeline::fetch(SlackInbox&, bool, bool) { }

void SlackTimeline::send(SlackInbox&) { }

int SlackInbox::unread() const
{
    int count = 0;
    for (const auto& room : rooms)
        count += room.unread ? 1 : 0;
    return count;
}

void SlackInbox::setThreadID(std::optional<QString> id)
{
    threadID_ = std::move(id);
    Q_EMIT changed();
}

void SlackInbox::reset()
{
    rooms.clear();
    active.reset();
    threadID_.reset();
    warning.clear();
    lastDirectory = QDateTime();
    Q_EMIT changed();
}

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
    // Nothing reads the keychain or asks Slack yet: the page must not wait for it.
    onMain([done = std::move(done)] { done({ std::nullopt, SlackFailure::unavailable() }); });
}

void SlackConnection::open(Model& model, const SlackRoom& room)
{
    if (!plugins().enabled(QStringLiteral("slack")))
        return;
    model.reset(QStringLiteral("slackRoom"), true, std::nullopt);
    model.pageParam = room.id;
    inbox->active = std::make_shared<SlackTimeline>(room);
    model.announce();
}
