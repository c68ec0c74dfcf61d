// The inbox's poll loop and its passes, the unread count and the registry of
// timelines.
#include "slack/SlackInbox.h"

#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "slack/SlackPrefs.h"

#include <QDateTime>

namespace {

// Keeps the inbox current with one self-repeating loop: watch() creates a task, loopTurn() runs a
// pass through tick(), and loopWait() sets a timer that leads back to loopTurn(). A pass reloads
// the directory when it is due, then fetches the timeline on screen or reads one waiting
// conversation into apply(). The fields api and poll name the current client and loop, and late
// answers are compared with them before they take effect. timeline() hands out shared timeline
// objects and drops the ones no longer needed.
constexpr double directoryAge = 600;
constexpr double activeEvery = 6;
constexpr double dueOnInbox = 20;
constexpr double dueElsewhere = 45;
constexpr double quickWait = 3;
constexpr double slowWait = 20;

QString historyScope(const SlackRoom& room)
{
    return room.scope() + QStringLiteral(":history");
}

bool mayRead(const SlackAPI& client, const SlackRoom& room)
{
    // Unknown scopes count as permission, so the call is tried; if Slack refuses, tick() puts the
    // conversation into failures.
    return client.scopes.isEmpty() || client.scopes.contains(historyScope(room));
}

double secondsSince1970()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

SlackInbox::SlackInbox(QObject* parent)
    : QObject(parent)
    , preferences(&pref())
    , wallClock(secondsSince1970)
{
    started = wallClock();
}

SlackInbox::~SlackInbox()
{
    // Steps still pending hold a weak pointer to the inbox, so one that runs after this finds null
    // and stops.
    for (const SlackTaskRef& task : { profiles, poll, connecting })
        if (task)
            task->cancel();
    if (api)
        api->invalidate();
}

int SlackInbox::unread() const
{
    int count = 0;
    // A conversation adds one however many new messages it has.
    for (const SlackReadState& state : states)
        count += state.unread ? 1 : 0;
    return count;
}

void SlackInbox::tellPanel()
{
    appShell().updateToolBadges();
    if (model)
        model->announce();
}

bool SlackInbox::panelShown() const
{
    return model && appShell().panelVisible();
}

// ---------------------------------------------------------------------------
// The poll loop

void SlackInbox::watch()
{
    if (poll || !api)
        return;
    // An empty directory gives false, so no loop starts before conversations are loaded and
    // watch() has to be called again afterwards.
    const bool readable
        = std::any_of(rooms.cbegin(), rooms.cend(), [this](const SlackRoom& room) { return mayRead(*api, room); });
    if (!readable)
        return;
    auto task = std::make_shared<SlackTask>();
    // Set before the first turn is handed over, so a second watch() in the meantime does not start
    // another loop.
    poll = task;
    const std::shared_ptr<SlackAPI> client = api;
    QPointer<SlackInbox> self(this);
    onMain([self, task, client] {
        if (self)
            self->loopTurn(task, client);
    });
}

void SlackInbox::loopTurn(const SlackTaskRef& task, const std::shared_ptr<SlackAPI>& client)
{
    if (task->cancelled()) {
        // A newer loop may already be stored here, and an old task must not clear it.
        if (poll == task)
            poll = nullptr;
        return;
    }
    // Only the pass is skipped; the loop keeps waiting, so polling resumes by itself after waking
    // or enabling the plugin.
    if ((model && model->screenAsleep) || !plugins().enabled(QStringLiteral("slack")))
        return loopWait(task, client);
    QPointer<SlackInbox> self(this);
    tick(client, task, [self, task, client](std::optional<SlackError> error) {
        if (!self)
            return;
        if (error) {
            // An error from a replaced client says nothing about the current connection, so it is
            // dropped and this loop ends.
            if (!self->api || self->api != client || task->cancelled()) {
                if (self->poll == task)
                    self->poll = nullptr;
                return;
            }
            // An invalid token ends the loop, as no loopWait() follows. Other errors are shown as
            // a warning and the loop tries again.
            if (const SlackFailure* failure = error->failure(); failure && failure->invalid()) {
                self->reset();
                self->warning = error->description();
                return;
            }
            self->warning = error->description();
        }
        self->loopWait(task, client);
    });
}

void SlackInbox::loopWait(const SlackTaskRef& task, const std::shared_ptr<SlackAPI>& client)
{
    // The wait is fixed when the timer starts: opening the panel during a 20 s wait does not
    // shorten it here.
    double wait = quickWait;
    if (model && model->screenAsleep)
        wait = slowWait;
    else if (SlackPrefs::muted.value(*preferences) && !appShell().panelVisible())
        wait = slowWait;
    QPointer<SlackInbox> self(this);
    TimerHandle timer = appClock().after(wait, this, [self, task, client] {
        task->release();
        if (self)
            self->loopTurn(task, client);
    });
    // Lets a cancelled task stop its timer; the timer calls release() first when it fires, as
    // there is nothing left to cancel.
    task->hold([timer]() mutable { timer.cancel(); });
}

// ---------------------------------------------------------------------------
// One pass

void SlackInbox::tick(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task, Finished done)
{
    // What is on screen.
    const bool panel = panelShown();
    const QString route = model ? model->route() : QString();
    const bool inboxShown = panel && route == QLatin1String("slack");
    const std::shared_ptr<SlackTimeline> open
        = panel && route == QLatin1String("slackRoom") ? active : std::shared_ptr<SlackTimeline>();
    // With notices muted and no Slack page on screen nobody would see the result, so the pass ends
    // without a call.
    if (!inboxShown && !open && SlackPrefs::muted.value(*preferences))
        return done(std::nullopt);

    QPointer<SlackInbox> self(this);
    auto rest = [self, client, task, done, inboxShown, open] {
        if (!self)
            return;
        // The conversation on screen, at most every six seconds; nothing else then.
        if (open && appClock().now() >= self->nextActive && mayRead(*client, open->room)) {
            // Set before the fetch, so a slow or failed one also waits its six seconds. After a
            // fetch at 0 s, a pass at 3 s is free to read another conversation, and one at 6 s
            // fetches again.
            self->nextActive = appClock().now() + activeEvery;
            return open->fetch(*self, false, true, task, [done] { done(std::nullopt); });
        }
        if (!client->ready(QStringLiteral("conversations.history")))
            return done(std::nullopt);

        // The conversation that has waited longest.
        const double now = appClock().now();
        const double due = inboxShown ? dueOnInbox : dueElsewhere;
        const SlackRoom* chosen = nullptr;
        double chosenAt = 0;
        for (const SlackRoom& room : self->rooms) {
            if ((open && room.id == open->room.id) || self->failures.contains(room.id) || !mayRead(*client, room))
                continue;
            // A conversation never polled has an infinite age, so it is due at once and goes ahead
            // of those already read.
            const double polled = self->lastPolled.value(room.id, distantPast);
            if (!(now - polled > due))
                continue;
            // With now = 130 and polls at 100 and 80, the ages are 30 and 50: both exceed 20 and
            // the one from 80 wins, while a limit of 45 leaves only that one. On a tie the earlier
            // entry in rooms stays chosen.
            if (!chosen || polled < chosenAt) {
                chosen = &room;
                chosenAt = polled;
            }
        }
        if (!chosen)
            return done(std::nullopt);
        // Copied because chosen points into rooms, which may change before the answers arrive.
        const SlackRoom room = *chosen;
        // Marked before the calls, so a failing conversation waits its turn again instead of
        // blocking the others in each pass.
        self->lastPolled.insert(room.id, now);

        const SlackAPI::Parameters about = { { QStringLiteral("channel"), room.id },
            { QStringLiteral("include_num_members"), QStringLiteral("false") } };
        client->call(
            QStringLiteral("conversations.info"), about, task, [self, client, task, done, room](SlackAnswer info) {
                if (!self)
                    return;
                const SlackAPI::Parameters page
                    = { { QStringLiteral("channel"), room.id }, { QStringLiteral("limit"), QStringLiteral("15") } };
                // A failed info call is tolerated; the history is still read, just without channel
                // details.
                const std::optional<SlackRoom> channel = info ? info.value->channel : std::nullopt;
                client->call(QStringLiteral("conversations.history"), page, task,
                    [self, client, done, room, channel](SlackAnswer history) {
                        if (!self)
                            return;
                        if (!history) {
                            // These codes concern this one conversation, so it is skipped from now
                            // on and the pass counts as successful. Other errors go back to the
                            // loop.
                            if (history.error.hasCode({ "not_in_channel", "channel_not_found", "missing_scope" })) {
                                self->failures.insert(room.id);
                                return done(std::nullopt);
                            }
                            return done(history.error);
                        }
                        const bool listed = std::any_of(self->rooms.cbegin(), self->rooms.cend(),
                            [&](const SlackRoom& candidate) { return candidate.id == room.id; });
                        // While the calls ran, the client may have been replaced, the screen gone
                        // to sleep or the conversation left the directory; the page is then
                        // discarded.
                        if (self->api != client || (self->model && self->model->screenAsleep) || !listed)
                            return done(std::nullopt);
                        self->apply(room, history.value->messages.value_or(QList<SlackMessage>()), channel, false);
                        if (!self->warning().isEmpty())
                            self->warning = QString();
                        done(std::nullopt);
                    });
            });
    };

    // The directory, at most every ten minutes, and not while a page loads.
    if (!(model && model->loading()) && appClock().now() - lastDirectory > directoryAge) {
        // Noted before the load, so a failed one is not repeated in the next pass but after ten
        // minutes. A failure also ends this pass without reading a conversation.
        lastDirectory = appClock().now();
        return directory(client, task, [rest, done](std::optional<SlackError> error) {
            if (error)
                return done(error);
            rest();
        });
    }
    rest();
}

// ---------------------------------------------------------------------------
// Timelines

std::shared_ptr<SlackTimeline> SlackInbox::timeline(const SlackRoom& room, const std::optional<QString>& parent)
{
    // For a room "C1" the conversation gets the key "C1/" and a thread with parent "17.5" gets
    // "C1/17.5", so the two never share a timeline.
    const QString key = room.id + QLatin1Char('/') + parent.value_or(QString());
    if (const auto it = threads.constFind(key); it != threads.cend())
        return *it;
    for (auto it = threads.begin(); it != threads.end();) {
        const SlackTimeline& kept = **it;
        // Pruning happens only when a new timeline is made. Kept are those with a draft, those
        // still sending, the one on screen, and the conversation a thread belongs to, so going
        // back from the thread finds the same object.
        const bool keep
            = !kept.draft().isEmpty() || kept.sending() || *it == active || (kept.room.id == room.id && !kept.parent);
        it = keep ? std::next(it) : threads.erase(it);
    }
    auto made = std::make_shared<SlackTimeline>(room, parent);
    threads.insert(key, made);
    return made;
}
