#pragma once

#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "slack/SlackConnection.h"
#include "support/FakeSlackServer.h"
#include "support/Fakes.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The application as the Slack client sees it: the panel's visibility, real toast
// cards (kept in a list, never shown), their dismissal and the dock's badges.
class SlackShell : public AppShell {
public:
    struct Toast {
        QString title;
        QString info;
        std::optional<QString> room;
        std::optional<QString> sender;
        bool photo = false;
    };

    ~SlackShell() override { qDeleteAll(cards); }

    bool visible = false;
    QList<Card*> cards;
    QList<Toast> toasts;
    QStringList dismissed;
    int badges = 0;

    void show() override { }
    void hide() override { }
    void focus() override { }
    bool panelVisible() const override { return visible; }
    bool active() const override { return false; }
    void toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString> room,
        std::optional<QString> sender, const QImage& photo) override
    {
        toasts.append({ title, info, room, sender, !photo.isNull() });
        auto* card = new Card(title, info, job);
        card->setSlackRoom(room);
        cards.append(card);
    }
    void dismiss(Card* card) override
    {
        if (cards.removeAll(card) == 0)
            return;
        dismissed << card->slackRoom().value_or(card->title);
        delete card;
    }
    int cardCount() const override { return int(cards.size()); }
    QList<Card*> toastCards() const override { return cards; }
    void updateToolBadges() override { ++badges; }
    ShelfController* shelf() override { return nullptr; }
    PinController* pin() override { return nullptr; }
};

// A panel model (the other features faked) with the real Slack connection and
// inbox, the fake Slack server, the "slack" plug-in on and the manual clock.
class SlackTest : public ::testing::Test {
protected:
    SlackTest()
    {
        setAppShell(&shell);
        model = std::make_unique<Model>();
        model->slack = makeOwned<SlackConnection>();
        box().model = model.get();
        box().wallClock = [this] { return wall; };
        box().started = wall;
        plugin(true);
    }
    ~SlackTest() override
    {
        model.reset();
        clearGlobalRegistry();
        setAppShell(nullptr);
    }

    Model& m() { return *model; }
    SlackInbox& box() { return *model->slack->inbox; }

    static void plugin(bool on)
    {
        editRegistry([on](Plugins::Tables& tables) {
            if (!on) {
                tables.active.remove(QStringLiteral("slack"));
                return;
            }
            PluginInfo info;
            info.id = QStringLiteral("slack");
            info.name = QStringLiteral("Slack");
            tables.active.insert(info.id, info);
        });
    }

    // A client of the inbox with the given scopes granted (none known: empty).
    SlackAPI& client(const QStringList& scopes = {})
    {
        box().api = makeSlackAPI(QStringLiteral("xoxp-secret-token"));
        box().api->scopes = QSet<QString>(scopes.begin(), scopes.end());
        box().me = QStringLiteral("U0");
        box().team = QStringLiteral("T1");
        return *box().api;
    }

    // One call, waited for.
    SlackAnswer call(SlackAPI& api, const QString& method, const SlackAPI::Parameters& parameters = {},
        SlackTaskRef task = std::make_shared<SlackTask>())
    {
        std::optional<SlackAnswer> answer;
        api.call(method, parameters, task, [&](SlackAnswer result) { answer = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); })) << method.toStdString();
        return answer.value_or(SlackAnswer {});
    }

    // Waits until the server has answered `count` requests of a method.
    bool requested(const QString& method, int count)
    {
        return waitUntil([&] { return server.count(method) >= count; });
    }

    // Shows the panel on a route (and page parameter).
    void showPage(const QString& route, const QString& parameter = {})
    {
        shell.visible = true;
        m().reset(route, false, std::nullopt);
        m().pageParam = parameter;
    }

    TestEnv env;
    CallLog serviceCalls;
    FeatureFakes fakes { serviceCalls };
    SlackShell shell;
    FakeSlackServer server;
    double wall = 1000;
    std::unique_ptr<Model> model;
};

// --- JSON of the Web API ---

inline QJsonObject roomJSON(const QString& id, const QString& name = {}, QJsonObject flags = {})
{
    flags.insert(QStringLiteral("id"), id);
    if (!name.isEmpty())
        flags.insert(QStringLiteral("name"), name);
    return flags;
}

inline QJsonObject messageJSON(const QString& ts, const QString& user, const QString& text = QStringLiteral("hallo"))
{
    QJsonObject message { { QStringLiteral("ts"), ts }, { QStringLiteral("text"), text } };
    if (!user.isEmpty())
        message.insert(QStringLiteral("user"), user);
    return message;
}

inline QJsonObject page(const QString& listKey, const QJsonArray& items, const QString& cursor = {})
{
    QJsonObject fields { { listKey, items } };
    if (!cursor.isEmpty())
        fields.insert(QStringLiteral("response_metadata"), QJsonObject { { QStringLiteral("next_cursor"), cursor } });
    return fields;
}

inline SlackMessage message(const QString& ts, const QString& user, const QString& text = QStringLiteral("hallo"))
{
    SlackMessage m;
    m.ts = ts;
    if (!user.isEmpty())
        m.user = user;
    m.text = text;
    return m;
}

inline QStringList timestamps(const QList<SlackMessage>& messages)
{
    QStringList list;
    for (const SlackMessage& m : messages)
        list << m.ts;
    return list;
}

inline QStringList ids(const QList<SlackRoom>& rooms)
{
    QStringList list;
    for (const SlackRoom& room : rooms)
        list << room.id;
    return list;
}
