// The local read state of each conversation and the notices of new messages.
#include "slack/SlackReadState.h"

#include "base/Defaults.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "slack/SlackInbox.h"
#include "slack/SlackPrefs.h"

#include <algorithm>

// Turns fetched message pages into unread marks, list previews and notices. SlackInbox::apply
// loads or starts the room's state, SlackReadState::update folds the page into it, and apply then
// stores the state, writes the read mark for a conversation on screen, renews the preview and
// raises a toast if update named a message. Within update the stamps `read`, `notified` and
// `latest` only ever grow, so a late or repeated page cannot make a message new again.
bool SlackReadState::ignored(const SlackMessage& message)
{
    static const QStringList notes
        = { QStringLiteral("channel_join"), QStringLiteral("channel_leave"), QStringLiteral("group_join"),
              QStringLiteral("group_leave"), QStringLiteral("message_deleted"), QStringLiteral("tombstone") };
    return notes.contains(message.subtype.value_or(QString()));
}

std::optional<SlackMessage> SlackReadState::update(
    const QList<SlackMessage>& messages, const QString& me, std::optional<double> remote, bool visible)
{
    // Slack's mark is merged before the check for a stale page, so reading elsewhere counts even
    // when the messages are old.
    if (remote)
        read = std::max(read, *remote);
    // An empty page leaves this at 0 and is therefore stale as soon as a dated message has been
    // seen.
    double newest = 0;
    for (const SlackMessage& message : messages)
        newest = std::max(newest, slackTime(message.ts));
    // A stale page: only Slack's mark counts.
    if (newest < latest)
        return std::nullopt;
    latest = newest;
    // Raising the mark to the newest message makes the loop below skip the whole page, so an open
    // conversation yields neither unread nor a notice.
    if (visible)
        read = std::max(read, newest);

    bool incoming = false;
    const SlackMessage* fresh = nullptr;
    double freshTime = 0;
    for (const SlackMessage& message : messages) {
        const double time = slackTime(message.ts);
        // A message without a user id counts as someone else's.
        const bool fromOthers = !message.user || *message.user != me;
        if (!fromOthers || ignored(message) || time <= read)
            continue;
        incoming = true;
        // Unread and worth a notice are separate: with `read` 100, `notified` 105 and messages at
        // 103, 107 and 110, all three are unread, but only 110 is returned.
        if (time > notified && (!fresh || time > freshTime)) {
            fresh = &message;
            freshTime = time;
        }
    }
    unread = incoming;
    std::optional<SlackMessage> result;
    if (fresh)
        result = *fresh;
    // Raised even when nothing is returned, so the messages of this page are not announced by a
    // later one.
    notified = std::max(notified, newest);
    return result;
}

void SlackInbox::apply(
    const SlackRoom& room, const QList<SlackMessage>& messages, const std::optional<SlackRoom>& info, bool visible)
{
    const std::optional<Setting<double>> mark = SlackPrefs::readMark(team, me, room.id);

    std::optional<double> remote;
    // The mark in the detailed info goes before the one in the room list.
    if (info && info->last_read)
        remote = parseSlackTime(*info->last_read);
    else if (room.last_read)
        remote = parseSlackTime(*room.last_read);
    std::optional<double> stored;
    if (mark)
        stored = mark->stored(*preferences);
    const bool hasStored = stored.has_value();
    const double storedMark = stored.value_or(0);

    bool wasUnread = false;
    SlackReadState state;
    if (const auto it = states.constFind(room.id); it != states.cend()) {
        state = *it;
        wasUnread = state.unread;
    } else {
        // First sight of the conversation: the stored mark wins, then Slack's, then the start
        // time. Since `notified` begins at the start time, older messages may show as unread but
        // bring no toast.
        state.read = hasStored ? storedMark : remote ? *remote : started;
        state.notified = started;
    }

    const std::optional<SlackMessage> news = state.update(messages, me, remote, visible);
    // Slack's own count, for a conversation of which nothing else is known.
    if (!visible && !hasStored && !remote && info && info->unread_count_display)
        state.unread = state.unread || *info->unread_count_display > 0;
    states.insert(room.id, state);
    // Written only while the user looks at the conversation, and only if the value differs from
    // the stored one.
    if (visible && mark && (!hasStored || state.read != storedMark))
        mark->set(*preferences, state.read);

    // The page's newest message; an older page than one seen changes nothing more.
    const SlackMessage* newest = nullptr;
    for (const SlackMessage& message : messages)
        if (!newest || slackTime(message.ts) > slackTime(newest->ts))
            newest = &message;
    if (newest && state.latest > slackTime(newest->ts))
        return;
    // An empty page after dated messages keeps the preview already shown.
    if (!newest && state.latest > 0)
        return;
    std::optional<QString> preview;
    if (newest)
        preview = summary(*newest);
    const std::optional<QString> before
        = previews.contains(room.id) ? std::optional<QString>(previews.value(room.id)) : std::nullopt;
    if (preview)
        previews.insert(room.id, *preview);
    else
        previews.remove(room.id);

    // Polling that finds nothing new stays silent; listeners hear only of a changed preview or
    // unread flag.
    if (preview != before || state.unread != wasUnread) {
        announce();
        tellPanel();
    }
    // A notice held back here is dropped, not queued, because update has already moved `notified`
    // past it.
    const bool asleep = model && model->screenAsleep;
    if (news && !SlackPrefs::muted.value(*preferences) && !asleep)
        raiseNotice(room, *news);
}

void SlackInbox::dismissCards(const QString& room)
{
    for (Card* card : appShell().toastCards())
        if (card->slackRoom() == room)
            appShell().dismiss(card);
}

void SlackInbox::raiseNotice(const SlackRoom& room, const SlackMessage& message)
{
    // Older cards of the conversation go first, so its toasts don't pile up.
    dismissCards(room.id);
    QString title = QStringLiteral("Slack");
    QString info = QStringLiteral("Neue Nachricht · Unterhaltung öffnen");
    std::optional<QString> name;
    QImage photo;
    // With previews off the toast keeps the neutral texts and carries no name or portrait; the
    // room id is passed either way.
    if (SlackPrefs::previews.value(*preferences)) {
        title = QStringLiteral("Slack · ") + label(room);
        info = summary(message);
        name = sender(message);
        if (api && message.user) {
            const auto it = users.constFind(*message.user);
            if (it != users.cend() && it->profile)
                photo = api->cachedPortrait(it->profile->image_72 ? it->profile->image_72 : it->profile->image_48);
        }
    }
    appShell().toast(title, info, std::nullopt, room.id, name, photo);
}
