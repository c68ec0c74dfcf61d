// Who the user is and which conversations exist: connecting, the directory with
// its pages, the user names, the labels and order of conversations, the missing
// rights, and the reset that forgets all of it.
#include "base/Clock.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "slack/SlackInbox.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// A directory or user list that still pages on after this many pages ends there.
constexpr int pageLimit = 500;

// Conversations in the order they were found, each id once (a later one
// replaces the earlier in its place).
struct Found {
    QList<SlackRoom> rooms;
    QHash<QString, qsizetype> at;

    void put(const SlackRoom& room)
    {
        if (const auto it = at.constFind(room.id); it != at.cend()) {
            rooms[*it] = room;
            return;
        }
        at.insert(room.id, rooms.size());
        rooms.append(room);
    }
};

// Plain text order: Unicode scalar values after canonical composition.
bool plainLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

void SlackInbox::connect(const QString& key, Connected done)
{
    if (!rooms.isEmpty() && warning().isEmpty() && appClock().now() - lastDirectory < 90) {
        done({ records(), {} });
        watch();
        return;
    }
    if (connecting)
        connecting->cancel();
    if (!api) {
        api = makeAPI(key);
        started = wallClock();
    }
    auto task = std::make_shared<SlackTask>();
    connecting = task;
    const std::shared_ptr<SlackAPI> client = api;
    QPointer<SlackInbox> self(this);

    auto failed = [self, task, client, done](const SlackError& error) {
        if (!self || task->cancelled() || self->api != client)
            return;
        if (const SlackFailure* failure = error.failure(); failure && failure->invalid())
            self->reset();
        done({ std::nullopt, error });
    };
    client->call(QStringLiteral("auth.test"), {}, task, [self, task, client, done, failed](SlackAnswer answer) {
        if (!self)
            return;
        if (!answer)
            return failed(answer.error);
        if (!answer.value->user_id || !answer.value->team_id)
            return failed(SlackError::general(QStringLiteral("Slack-Konto nicht erkannt.")));
        self->me = *answer.value->user_id;
        self->team = *answer.value->team_id;
        self->directory(client, task, [self, task, done, failed](std::optional<SlackError> error) {
            if (!self)
                return;
            if (error)
                return failed(*error);
            if (task->cancelled())
                return;
            self->failures.clear();
            done({ self->records(), {} });
            self->watch();
        });
    });
}

void SlackInbox::directory(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task, Finished done)
{
    QStringList wanted;
    for (const auto& [type, prefix] : SlackAPI::types())
        if (client->scopes.isEmpty() || client->scopes.contains(prefix + QStringLiteral(":read")))
            wanted << type;
    if (wanted.isEmpty())
        return done(
            SlackError::general(QStringLiteral("Slack benötigt ein Leserecht für Channels oder Direktnachrichten.")));

    struct Paging {
        Found found;
        QSet<QString> seen;
        QString cursor;
        int pages = 0;
        std::function<void()> next;
    };
    auto paging = std::make_shared<Paging>();
    QPointer<SlackInbox> self(this);
    const QString types = wanted.join(QLatin1Char(','));

    // After the last page: publish the directory and start the user names.
    auto complete = [self, client, task, done, paging] {
        if (task->cancelled() || self->api != client)
            return done(SlackError::cancelled());
        if (self->profiles)
            self->profiles->cancel();
        self->profiles = nullptr;
        if (!client->scopes.isEmpty() && !client->scopes.contains(QStringLiteral("users:read"))) {
            self->users.clear();
        } else {
            self->profiles = std::make_shared<SlackTask>();
            self->loadProfiles(client, self->profiles);
        }
        QList<SlackRoom> ordered = paging->found.rooms;
        // The C locale would compare code points; a file browser orders by the
        // language-neutral rules then.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English);
        QCollator collator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<QString> labels;
        labels.reserve(ordered.size());
        QList<qsizetype> order(ordered.size());
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            labels.append(self->label(ordered[i]));
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (ordered[a].direct() != ordered[b].direct())
                return ordered[a].direct();
            return collator.compare(labels[a], labels[b]) < 0;
        });
        QList<SlackRoom> sorted;
        sorted.reserve(ordered.size());
        for (qsizetype i : order)
            sorted.append(ordered[i]);
        self->rooms = std::move(sorted);
        for (auto it = self->states.begin(); it != self->states.end();)
            it = paging->found.at.contains(it.key()) ? std::next(it) : self->states.erase(it);
        for (auto it = self->previews.begin(); it != self->previews.end();)
            it = paging->found.at.contains(it.key()) ? std::next(it) : self->previews.erase(it);
        self->lastDirectory = appClock().now();
        self->warning = QString();
        self->announce();
        done(std::nullopt);
    };

    paging->next = [self, client, task, done, paging, types, complete] {
        const SlackAPI::Parameters parameters
            = { { QStringLiteral("types"), types }, { QStringLiteral("exclude_archived"), QStringLiteral("true") },
                  { QStringLiteral("limit"), QStringLiteral("200") }, { QStringLiteral("cursor"), paging->cursor } };
        client->call(QStringLiteral("users.conversations"), parameters, task,
            [self, done, paging, complete](SlackAnswer answer) {
                if (!self) {
                    paging->next = nullptr;
                    return;
                }
                if (!answer) {
                    paging->next = nullptr;
                    return done(answer.error);
                }
                for (const SlackRoom& room : answer.value->channels.value_or(QList<SlackRoom>()))
                    if (!room.is_archived.value_or(false))
                        paging->found.put(room);
                const QString next = answer.value->nextCursor();
                if (paging->seen.contains(next)) {
                    paging->next = nullptr;
                    return done(SlackError::general(
                        QStringLiteral("Slack liefert dieselbe Seite erneut. Bitte aktualisieren.")));
                }
                paging->seen.insert(next);
                ++paging->pages;
                // A long first load shows its first pages at once.
                if (self->rooms.isEmpty() && !paging->found.rooms.isEmpty() && !next.isEmpty()) {
                    QList<SlackRoom> preview = paging->found.rooms;
                    std::stable_sort(preview.begin(), preview.end(), [&](const SlackRoom& a, const SlackRoom& b) {
                        return plainLess(self->label(a), self->label(b));
                    });
                    self->rooms = std::move(preview);
                    self->announce();
                }
                if (!next.isEmpty() && paging->pages < pageLimit) {
                    paging->cursor = next;
                    return paging->next();
                }
                paging->next = nullptr;
                complete();
            });
    };
    paging->next();
}

void SlackInbox::loadProfiles(const std::shared_ptr<SlackAPI>& client, const SlackTaskRef& task)
{
    struct Paging {
        QHash<QString, SlackUser> collected;
        QSet<QString> seen;
        QString cursor;
        int pages = 0;
        std::function<void()> next;
    };
    auto paging = std::make_shared<Paging>();
    QPointer<SlackInbox> self(this);
    paging->next = [self, client, task, paging] {
        const SlackAPI::Parameters parameters
            = { { QStringLiteral("limit"), QStringLiteral("200") }, { QStringLiteral("cursor"), paging->cursor } };
        client->call(QStringLiteral("users.list"), parameters, task, [self, client, task, paging](SlackAnswer answer) {
            const bool current = self && self->api == client && !task->cancelled();
            if (!answer) {
                paging->next = nullptr;
                if (current)
                    self->warning
                        = QStringLiteral("Profilnamen konnten nicht aktualisiert werden. Die Chats bleiben verfügbar.");
                return;
            }
            for (const SlackUser& user : answer.value->members.value_or(QList<SlackUser>()))
                paging->collected.insert(user.id, user);
            const QString next = answer.value->nextCursor();
            const bool fresh = !paging->seen.contains(next);
            paging->seen.insert(next);
            if (fresh && !next.isEmpty() && ++paging->pages < pageLimit && current) {
                paging->cursor = next;
                return paging->next();
            }
            paging->next = nullptr;
            if (!current)
                return;
            self->users = std::move(paging->collected);
            if (Model* m = self->model; m && m->route() == QLatin1String("slackRoom")) {
                for (const SlackRoom& room : self->rooms)
                    if (room.id == m->pageParam)
                        m->pageTitle = self->label(room);
            }
            self->announce();
            self->tellPanel();
        });
    };
    paging->next();
}

QString SlackInbox::label(const SlackRoom& room) const
{
    if (room.user) {
        const auto user = users.constFind(*room.user);
        return user != users.cend() ? user->label() : *room.user;
    }
    if (room.is_mpim.value_or(false)) {
        if (!room.name)
            return QStringLiteral("Gruppe");
        QString name = *room.name;
        name.remove(QStringLiteral("mpdm-"));
        name.replace(QStringLiteral("--"), QStringLiteral(", "));
        return name;
    }
    return QLatin1Char('#') + room.name.value_or(room.id);
}

QStringList SlackInbox::missing() const
{
    const QSet<QString>& granted = api ? api->scopes : checkedScopes();
    if (granted.isEmpty())
        return {};
    QStringList lacking;
    for (const QString& right : SlackAPI::rights())
        if (!granted.contains(right))
            lacking << right;
    return lacking;
}

void SlackInbox::reset()
{
    for (SlackTaskRef* task : { &profiles, &poll, &connecting }) {
        if (*task)
            (*task)->cancel();
        *task = nullptr;
    }
    if (api) {
        api->invalidate();
        api->clearImages();
        api = nullptr;
    }
    checkedScopes = {};
    states.clear();
    previews.clear();
    threads.clear();
    active = nullptr;
    threadID = std::nullopt;
    rooms.clear();
    users.clear();
    me.clear();
    team.clear();
    warning = QString();
    lastPolled.clear();
    failures.clear();
    lastDirectory = distantPast;
    for (Card* card : appShell().toastCards())
        if (card->slackRoom())
            appShell().dismiss(card);
    if (model) {
        model->history.edit([](QList<NavigationPage>& pages) {
            pages.erase(std::remove_if(pages.begin(), pages.end(),
                            [](const NavigationPage& page) { return page.owner == QStringLiteral("slack"); }),
                pages.end());
        });
    }
    announce();
    tellPanel();
}
