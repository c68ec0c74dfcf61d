// The Slack client's self-check group: the local read state with its duplicate
// suppression, mention rendering, room scopes, history merging and which picture
// links may be loaded. Nothing here touches the network or the settings.
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "slack/SlackAPI.h"
#include "slack/SlackInbox.h"
#include "slack/SlackReadState.h"
#include "slack/SlackTimeline.h"

namespace selfcheck {

namespace {

SlackMessage fixture(const char* ts, const char* user, const char* text)
{
    SlackMessage message;
    message.ts = QString::fromLatin1(ts);
    message.user = QString::fromLatin1(user);
    message.text = QString::fromUtf8(text);
    return message;
}

void slackTests(Run&)
{
    const SlackMessage m100 = fixture("100.001", "U1", "alt");
    const SlackMessage m102 = fixture("102.001", "U1", "Hallo <@U0> &amp; <#C|team>");
    const SlackMessage m103 = fixture("103.001", "U0", "ich");
    const QString me = QStringLiteral("U0");

    // Read state: five updates of one state.
    SlackReadState state { 99, 101, false, 0 };
    ENSURE(!state.update({ m100 }, me, std::nullopt, false) && state.unread);
    const std::optional<SlackMessage> announced = state.update({ m103, m102, m100 }, me, std::nullopt, false);
    ENSURE(announced && announced->ts == m102.ts);
    ENSURE(!state.update({ m102, m103 }, me, std::nullopt, false) && state.unread);
    ENSURE(!state.update({ m102, m103 }, me, 102.001, false) && !state.unread);
    ENSURE(!state.update({ m102, m103 }, me, std::nullopt, true) && state.read == 103.001);

    // Mentions.
    SlackInbox inbox;
    SlackUser user(me);
    user.profile = SlackUser::Profile();
    user.profile->display_name = QStringLiteral("Mira");
    inbox.users.insert(me, user);
    ENSURE(inbox.plain(m102) == QStringLiteral("Hallo @Mira & #team"));

    // Room types.
    ENSURE(SlackRoom(QStringLiteral("D1")).scope() == QStringLiteral("im"));
    SlackRoom privateRoom(QStringLiteral("C1"));
    privateRoom.is_private = true;
    ENSURE(privateRoom.scope() == QStringLiteral("groups"));

    // History merge: the duplicate once, oldest first.
    SlackTimeline timeline(SlackRoom(QStringLiteral("C1")));
    timeline.merge({ m103, m102 }, false);
    timeline.merge({ m102, m100 }, true);
    QStringList stamps;
    for (const SlackMessage& message : timeline.messages())
        stamps << message.ts;
    ENSURE(stamps == QStringList({ QStringLiteral("100.001"), QStringLiteral("102.001"), QStringLiteral("103.001") }));

    // Image isolation: only the file host itself, over https, without user or port.
    ENSURE(SlackAPI::mediaURL(QStringLiteral("https://files.slack.com/x"), true));
    for (const char* link :
        { "http://files.slack.com/x", "https://files.slack.com.example.net/x", "https://files.slack.com@example.net/x",
            "https://avatars.slack-edge.com/x", "https://files.slack.com:8080/x" })
        ENSURE(!SlackAPI::mediaURL(QString::fromLatin1(link), true));

    say({ QStringLiteral("Slack · local read state, duplicate suppression, mentions, history merge, room types and "
                         "image isolation OK") });
}
const Group slack("Slack", slackTests);

} // namespace

} // namespace selfcheck
