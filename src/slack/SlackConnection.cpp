#include "slack/SlackConnection.h"

#include "base/Failure.h"
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "platform/Pasteboard.h"
#include "platform/Secret.h"
#include "plugins/Plugins.h"

namespace {

const QString account = QStringLiteral("slack");

QString readStored()
{
    return secret(account);
}

void writeStored(const QString& token)
{
    secret(account, token);
}

QString checkWithSlack(const QString& token)
{
    // The bridge hands its options to the script as JSON on standard input.
    QString reply = bridgeText(QStringLiteral("slackCheck"), { { QStringLiteral("key"), token } });
    reply.replace(QStringLiteral("Alle drei Rechte vorhanden."),
        QStringLiteral("Basisrechte vorhanden. /slack prüft zusätzlich die Rechte für Verläufe und Bilder."));
    return reply;
}

// The outcome of work that may throw, as a token result.
template <class Work> SlackConnection::Token attemptText(Work& work)
{
    try {
        return { work(), {} };
    } catch (const Failure& failure) {
        return { std::nullopt, SlackError::general(failure.message()) };
    } catch (const std::exception& thrown) {
        return { std::nullopt, SlackError::general(errorText(thrown)) };
    }
}

} // namespace

SlackConnection::SlackConnection()
    : clipboard([] { return pasteboard().text(); })
    , readKey(readStored)
    , writeKey(writeStored)
    , validate(checkWithSlack)
    , inbox(std::make_unique<SlackInbox>())
{
}
SlackConnection::~SlackConnection() = default;

void SlackConnection::withKey(Waiter done)
{
    Q_ASSERT(isMainThread());
    if (sessionKey) {
        done({ *sessionKey, {} });
        return;
    }
    if (writing) {
        done({ std::nullopt, SlackError::general(QStringLiteral("Token wird gerade gespeichert.")) });
        return;
    }
    pending.append(std::move(done));
    if (pending.size() > 1)
        return;
    const QUuid started = revision;
    QPointer<SlackConnection> self(this);
    background([self, started, read = readKey] {
        Token result = attemptText(read);
        onMain([self, started, result = std::move(result)] {
            if (!self || self->revision != started)
                return;
            if (result.value && !result.value->isEmpty())
                self->sessionKey = *result.value;
            for (const Waiter& waiter : std::exchange(self->pending, {}))
                waiter(result);
        });
    });
}

void SlackConnection::store(const QString& token, Stored done)
{
    Q_ASSERT(isMainThread());
    if (writing || !pending.isEmpty()) {
        done(SlackError::general(QStringLiteral("Bitte die laufende Schlüsselbund-Abfrage abschließen.")));
        return;
    }
    writing = true;
    const QUuid started = revision;
    QPointer<SlackConnection> self(this);
    background([self, started, token, write = writeKey, done = std::move(done)] {
        auto work = [&] {
            write(token);
            return QString();
        };
        Token outcome = attemptText(work);
        onMain([self, started, token, done, outcome = std::move(outcome)] {
            if (!self)
                return;
            self->writing = false;
            if (self->revision != started)
                return;
            if (!outcome) {
                done(outcome.error);
                return;
            }
            self->inbox->reset();
            self->sessionKey = token;
            done(std::nullopt);
        });
    });
}

QString SlackConnection::scopeReport(const QSet<QString>& scopes)
{
    if (scopes.isEmpty())
        return QStringLiteral("Slack ist verbunden. Slack meldet keine vollständige Rechteliste.");
    QStringList granted;
    for (const auto& [type, prefix] : SlackAPI::types()) {
        const QString history = prefix + QStringLiteral(":history");
        if (scopes.contains(history))
            granted << history;
    }
    if (granted.isEmpty())
        return QStringLiteral("Verbunden. Der Token hat noch keine Leserechte für Nachrichten.");
    return QStringLiteral("Freigegebene Verläufe · ") + granted.join(QStringLiteral(", "));
}

void SlackConnection::checkSaved(std::function<void(Token)> done)
{
    Q_ASSERT(isMainThread());
    const QUuid started = revision;
    QPointer<SlackConnection> self(this);
    withKey([self, started, done](Token key) {
        if (!self)
            return;
        if (!key)
            return done(key);
        if (key.value->isEmpty())
            return done({ std::nullopt, SlackError::general(QStringLiteral("Bitte einen Slack-Token speichern.")) });
        SlackInbox& box = *self->inbox;
        const bool own = box.api != nullptr;
        const std::shared_ptr<SlackAPI> client = own ? box.api : box.makeAPI(*key.value);
        auto tearDown = [own, client] {
            if (own)
                return;
            client->invalidate();
            client->clearImages();
        };
        client->call(QStringLiteral("auth.test"), {}, std::make_shared<SlackTask>(),
            [self, started, done, own, client, tearDown](SlackAnswer answer) {
                if (!answer) {
                    tearDown();
                    return done({ std::nullopt, answer.error });
                }
                if (!self || self->revision != started) {
                    tearDown();
                    return done({ std::nullopt, SlackError::cancelled() });
                }
                self->inbox->checkedScopes = client->scopes;
                if (own)
                    self->inbox->watch();
                const QString report = scopeReport(client->scopes);
                tearDown();
                done({ report, {} });
            });
    });
}

void SlackConnection::channels(std::function<void()> loading, std::function<void(SlackChannels)> done)
{
    QPointer<SlackConnection> self(this);
    withKey([self, loading = std::move(loading), done = std::move(done)](Token key) {
        if (!self)
            return;
        if (!key)
            return done({ std::nullopt, key.error, false });
        if (key.value->isEmpty())
            return done({ std::nullopt, std::nullopt, true });
        loading();
        self->inbox->connect(*key.value, [done](SlackResult<QList<Record>> rows) {
            if (rows)
                done({ *rows.value, std::nullopt, false });
            else
                done({ std::nullopt, rows.error, false });
        });
    });
}

void SlackConnection::clearSession()
{
    Q_ASSERT(isMainThread());
    inbox->reset();
    revision = QUuid::createUuid();
    sessionKey = std::nullopt;
    for (const Waiter& waiter : std::exchange(pending, {}))
        waiter({ std::nullopt, SlackError::general(QStringLiteral("Slack-Verbindung wurde zurückgesetzt.")) });
}

void SlackConnection::open(Model& model, const SlackRoom& room)
{
    if (!plugins().enabled(QStringLiteral("slack")))
        return;
    bool known = false;
    for (const SlackRoom& candidate : inbox->rooms)
        known = known || candidate.id == room.id;
    if (!known)
        return;
    if (model.route() != QLatin1String("slack"))
        model.reset(QStringLiteral("slack"), true, std::nullopt);
    model.reset(QStringLiteral("slackRoom"), true, std::nullopt);
    model.pageParam = room.id;
    model.pageTitle = inbox->label(room);
    // Opening a conversation clears its toasts and, through their dismissal, its dock bubble.
    const QList<Card*> cards = appShell().toastCards();
    for (Card* card : cards)
        if (card->slackRoom() == room.id)
            appShell().dismiss(card);
    model.announce();
}
