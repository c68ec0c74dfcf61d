#pragma once

#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "platform/sim/SimWorkspace.h"
#include "plugins/Plugins.h"
#include "support/Fakes.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"
#include "support/slack/SlackFakes.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

// Fills the global registry's tables by hand, the way an activation leaves them,
// and empties them again afterwards.
class TestRegistry {
public:
    TestRegistry() { clear(); }
    ~TestRegistry() { clear(); }

    static void clear() { clearGlobalRegistry(); }

    // A plug-in with commands. Built-in feature and first-party plug-ins are
    // neither link (1) nor script (2) plug-ins here unless api says so.
    static PluginInfo plugin(
        const QString& id, const QStringList& commands, int api = 0, std::optional<QString> keywords = std::nullopt)
    {
        PluginInfo info;
        info.id = id;
        info.name = id.left(1).toUpper() + id.mid(1);
        info.api = api;
        info.commands = commands;
        info.keywords = std::move(keywords);
        info.revision = QStringLiteral("rev-") + id;
        return info;
    }

    static PluginInfo link(const QString& id, const QString& command, const QString& url)
    {
        PluginInfo info = plugin(id, { command }, 1);
        info.links = QMap<QString, QString> { { command, url } };
        return info;
    }

    // Activates the plug-in and adds its commands to the tables (a command that
    // equals a built-in route is prefixed with the plug-in's id).
    static void activate(const PluginInfo& info)
    {
        editRegistry([&](Plugins::Tables& registry) {
            registry.active.insert(info.id, info);
            for (const QString& command : info.commands) {
                QString route = command;
                for (const auto& base : Model::baseActions())
                    if (base[0] == command)
                        route = info.id + ":" + command;
                registry.commands.insert(route, info);
                if (info.links && info.links->contains(command)) {
                    const QUrl url(info.links->value(command));
                    if (url.isValid())
                        registry.links.insert(route, url);
                }
                QString title = info.name;
                if (info.commands.size() >= 2)
                    title += QStringLiteral(" · ") + command;
                QString sub = info.summary.value_or(QString());
                if (sub.isEmpty() && info.links)
                    sub = QUrl(info.links->value(command)).host();
                if (sub.isEmpty())
                    sub = QStringLiteral("Lokales Plugin");
                registry.actions.append(
                    { route, info.icon.value_or(QStringLiteral("puzzlepiece.extension")), title, sub });
            }
        });
    }

    // Switches a plug-in off: it leaves the active set and the tables.
    static void deactivate(const QString& id)
    {
        editRegistry([&](Plugins::Tables& registry) {
            registry.active.remove(id);
            for (auto it = registry.commands.begin(); it != registry.commands.end();)
                it = it->id == id ? registry.commands.erase(it) : std::next(it);
            QList<CommandRow> kept;
            for (const CommandRow& row : registry.actions)
                if (registry.commands.contains(row[0]))
                    kept.append(row);
            registry.actions = kept;
            for (auto it = registry.links.begin(); it != registry.links.end();)
                it = registry.commands.contains(it.key()) ? std::next(it) : registry.links.erase(it);
        });
    }

    // The three first-party plug-ins, which provide routes but no commands.
    static void firstParty(const QStringList& ids = { "dock", "slack", "quarn" })
    {
        for (const QString& id : ids)
            activate(plugin(id, {}));
    }
};

// One model on a fresh home, sim platform and manual clock, with a recording
// application shell, an empty registry and fakes of the feature services, whose
// calls `serviceCalls` records.
class PanelTest : public ::testing::Test {
protected:
    PanelTest()
    {
        setAppShell(&shell);
        simWorkspace().clearCalls();
        model = std::make_unique<Model>();
        shell.calls.clear();
    }
    ~PanelTest() override
    {
        model.reset();
        setAppShell(nullptr);
    }

    Model& m() { return *model; }
    QStringList workspaceCalls() { return simWorkspace().calls(); }
    // The Slack page's channel loads, waiting for the test to answer them.
    QList<std::pair<std::function<void()>, std::function<void(SlackChannels)>>>& slackLoads()
    {
        return static_cast<FakeSlack&>(*m().slack).loads;
    }
    static QStringList titles(const QList<Row>& rows)
    {
        QStringList list;
        for (const Row& row : rows)
            list << row.title;
        return list;
    }
    static QStringList tags(const QList<Row>& rows)
    {
        QStringList list;
        for (const Row& row : rows)
            list << row.tag;
        return list;
    }

    TestEnv env;
    TestRegistry registry;
    CallLog serviceCalls;
    FeatureFakes fakes { serviceCalls };
    // The application, with a dock controller (a fake that records into
    // serviceCalls).
    FakeShelf dock { serviceCalls };
    RecordingShell shell { &dock };
    std::unique_ptr<Model> model;
};

// An index of the given paths, in order.
inline FileIndex makeIndex(const QStringList& paths)
{
    FileIndex index;
    for (const QString& path : paths)
        index.append((path.toUtf8() + '\0'));
    return index;
}

// A Quarn session with the fields the panel compares.
inline Chat session(const QString& address, const QString& agent = "codex", const QString& cwd = "/p",
    const QString& status = "idle", std::optional<int> turn = std::nullopt)
{
    Chat chat;
    chat.address = address;
    chat.agent = agent;
    chat.cwd = cwd;
    chat.status = status;
    chat.turn = turn;
    return chat;
}
