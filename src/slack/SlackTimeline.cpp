#include "slack/SlackTimeline.h"

#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "slack/SlackInbox.h"

#include <algorithm>
#include <vector>

namespace {

QString trimmedDraft(const QString& text)
{
    return text.trimmed();
}

} // namespace

SlackTimeline::SlackTimeline(SlackRoom room, std::optional<QString> parent)
    : room(std::move(room))
    , parent(std::move(parent))
{
}

SlackTimeline::~SlackTimeline() = default;

void SlackTimeline::fetch(SlackInbox& inbox, bool older, bool background, SlackTaskRef task, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (busy() || sending() || !inbox.api)
        return finish();
    const std::shared_ptr<SlackAPI> api = inbox.api;
    const QString method = parent ? QStringLiteral("conversations.replies") : QStringLiteral("conversations.history");
    if (background && !api->ready(method))
        return finish();
    if (older && !hasMore())
        return finish();
    const QString scope = room.scope() + QStringLiteral(":history");
    if (!api->scopes.isEmpty() && !api->scopes.contains(scope)) {
        needsHistory = true;
        problem = QStringLiteral("Für den Verlauf fehlt ") + scope;
        return finish();
    }
    needsHistory = false;
    const QUuid asked = revision;
    busy = true;

    SlackAPI::Parameters parameters = { { QStringLiteral("channel"), room.id },
        { QStringLiteral("limit"), QStringLiteral("15") }, { QStringLiteral("cursor"), older ? cursor() : QString() } };
    if (parent)
        parameters.insert(QStringLiteral("ts"), *parent);
    if (older && cursor().isEmpty() && !boundary().isEmpty()) {
        parameters.insert(parent ? QStringLiteral("oldest") : QStringLiteral("latest"), boundary());
        parameters.insert(QStringLiteral("inclusive"), QStringLiteral("false"));
    }
    if (!task)
        task = std::make_shared<SlackTask>();

    QPointer<SlackTimeline> self(this);
    QPointer<SlackInbox> box(&inbox);
    api->call(method, parameters, task, [self, box, api, task, older, asked, finish](SlackAnswer answer) {
        if (!self)
            return finish();
        SlackTimeline& t = *self;
        if (!answer) {
            if (!task->cancelled()) {
                if (answer.error.hasCode({ "missing_scope" }))
                    t.needsHistory = true;
                t.problem = answer.error.description();
            }
            t.busy = false;
            return finish();
        }
        if (!box || box->api != api || t.revision != asked) {
            t.busy = false;
            return finish();
        }
        const SlackResponse& response = *answer.value;
        const QList<SlackMessage> fetched = response.messages.value_or(QList<SlackMessage>());
        const bool conversation = !t.parent;
        const bool more = !response.nextCursor().isEmpty() || response.has_more.value_or(false);

        // A newest page that does not reach back to what is loaded, with more behind
        // it: the loaded messages are dropped and the timeline starts again from it.
        if (!older && conversation && !t.messages().isEmpty() && !fetched.isEmpty()) {
            double oldest = slackTime(fetched.first().ts);
            for (const SlackMessage& message : fetched)
                oldest = std::min(oldest, slackTime(message.ts));
            if (slackTime(t.messages().last().ts) < oldest && more) {
                t.messages = {};
                t.paged = false;
            }
        }

        if (older || !t.paged) {
            const QString next = response.nextCursor().trimmed();
            const SlackMessage* edge = nullptr;
            for (const SlackMessage& message : fetched) {
                const double time = slackTime(message.ts);
                if (!edge || (conversation ? time < slackTime(edge->ts) : time > slackTime(edge->ts)))
                    edge = &message;
            }
            QString cursor = next;
            if (older) {
                t.paged = true;
                if (cursor == t.cursor())
                    cursor.clear();
            }
            t.cursor = cursor;
            QString boundary;
            if (cursor.isEmpty() && response.has_more.value_or(false) && edge) {
                boundary = edge->ts;
                if (older && boundary == t.boundary())
                    boundary.clear();
            }
            t.boundary = boundary;
        }

        t.merge(fetched, older);
        t.problem = QString();

        // Looking at the conversation marks it read.
        Model* m = box->model;
        if (!older && conversation && box->active.get() == &t && m && appShell().panelVisible() && !m->screenAsleep
            && m->route() == QLatin1String("slackRoom") && m->pageParam == t.room.id)
            box->apply(t.room, fetched, std::nullopt, true);
        t.busy = false;
        finish();
    });
}

void SlackTimeline::merge(const QList<SlackMessage>& fetched, bool older)
{
    // Kept in the order they were loaded, each with its number; each time stamp
    // once, the later copy winning.
    const QList<SlackMessage>& loaded = messages();
    std::vector<std::pair<double, const SlackMessage*>> kept;
    QHash<QString, std::size_t> at;
    kept.reserve(std::size_t(loaded.size() + fetched.size()));
    at.reserve(loaded.size() + fetched.size());
    auto put = [&](const SlackMessage& message, double time) {
        if (const auto it = at.constFind(message.ts); it != at.cend()) {
            kept[*it] = { time, &message };
            return;
        }
        at.insert(message.ts, kept.size());
        kept.push_back({ time, &message });
    };
    std::vector<double> times;
    times.reserve(std::size_t(fetched.size()));
    for (const SlackMessage& message : fetched)
        times.push_back(slackTime(message.ts));
    // The newest page of a conversation covers everything from its oldest message
    // on: what it no longer holds was deleted.
    const bool window = !older && !parent;
    const double low = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    for (const SlackMessage& message : loaded) {
        const double time = slackTime(message.ts);
        if (!window || time < low)
            put(message, time);
    }
    for (qsizetype i = 0; i < fetched.size(); ++i)
        put(fetched[i], times[std::size_t(i)]);

    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SlackMessage> sorted;
    sorted.reserve(qsizetype(kept.size()));
    for (const auto& [time, message] : kept)
        sorted.append(*message);
    messages = std::move(sorted);
}

void SlackTimeline::send(SlackInbox& inbox)
{
    const QString text = trimmedDraft(draft());
    if (sending() || text.isEmpty() || !inbox.api)
        return;
    const std::shared_ptr<SlackAPI> api = inbox.api;
    if (!api->scopes.isEmpty() && !api->scopes.contains(QStringLiteral("chat:write")))
        return;
    Model* m = inbox.model;
    const bool listed = std::any_of(inbox.rooms.cbegin(), inbox.rooms.cend(),
        [this](const SlackRoom& candidate) { return candidate.id == room.id; });
    if (inbox.active.get() != this || !plugins().enabled(QStringLiteral("slack")) || !m
        || m->route() != QLatin1String("slackRoom") || m->pageParam != room.id || !listed)
        return;
    sending = true;
    sendError = QString();
    revision = QUuid::createUuid();

    SlackAPI::Parameters parameters = { { QStringLiteral("channel"), room.id }, { QStringLiteral("text"), text } };
    if (parent)
        parameters.insert(QStringLiteral("thread_ts"), *parent);
    QPointer<SlackTimeline> self(this);
    QPointer<SlackInbox> box(&inbox);
    api->call(QStringLiteral("chat.postMessage"), parameters, std::make_shared<SlackTask>(),
        [self, box, api, text](SlackAnswer answer) {
            if (!self)
                return;
            SlackTimeline& t = *self;
            const bool current = box && box->api == api;
            if (!answer) {
                if (current)
                    t.sendError = answer.error.description()
                        + QStringLiteral(" · Entwurf behalten. Vor erneutem Senden Verlauf prüfen.");
                t.sending = false;
                return;
            }
            if (!current) {
                t.sending = false;
                return;
            }
            t.draft = QString();
            std::optional<SlackMessage> posted = answer.value->message;
            if (!posted && answer.value->ts) {
                posted = SlackMessage {};
                posted->ts = *answer.value->ts;
                posted->user = box->me;
                posted->text = text;
            }
            if (posted) {
                t.merge({ *posted }, true);
                if (!t.parent) {
                    box->previews.insert(t.room.id, box->summary(*posted));
                    box->announce();
                    box->tellPanel();
                }
            }
            t.sending = false;
        });
}
