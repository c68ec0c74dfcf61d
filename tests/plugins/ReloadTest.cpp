// The reload that runs off the main thread: what it leaves behind, and what
// happens when the registry changes while it runs.
#include "PluginFixture.h"

#include "base/Defaults.h"
#include "base/Queues.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Everything the panel and the pages read of a registry, in a comparable form.
QStringList everything(const Plugins& registry)
{
    QStringList out;
    for (const PluginInfo& plugin : registry.installed())
        out << "installed " + plugin.id + " " + plugin.revision + " " + plugin.dir.value_or("-");
    for (const QString& issue : registry.issues())
        out << "issue " + issue;
    for (const CommandRow& row : registry.actions()) {
        const PluginInfo* owner = registry.commandFor(row[0]);
        const std::optional<QUrl> link = registry.link(row[0]);
        out << "action " + QStringList(row.begin(), row.end()).join('|') + " by " + (owner ? owner->id : "-") + " "
                + (link ? link->toString() : "-");
    }
    QStringList active = registry.activeIDs().values();
    active.sort();
    out << "active " + active.join(',');
    return out;
}

// A folder with a bit of everything a reload meets.
void mixedFolder(PluginFolder& folder)
{
    folder.plugin("alpha.delvane", manifest(linkManifest("alpha", { "go", "docs" })));
    folder.plugin("beta.delvane", manifest(linkManifest("beta", { "go" })));
    folder.plugin("gamma.delvane", manifest(scriptManifest("gamma", { "files", "run" })), { { "main.js", "x" } });
    folder.plugin("broken.delvane", "{");
    folder.plugin("twin.delvane", manifest(linkManifest("alpha")));
    folder.write("notes.txt", "x");
    folder.shipped("tiling");
    folder.shipped("slack");
}

TEST(BackgroundReload, LeavesWhatABlockingReloadLeaves)
{
    TestEnv env;
    PluginFolder folder(env);
    mixedFolder(folder);
    folder.registry->store().setStringList("disabledPlugins", { "beta" });
    Plugins blocking(folder.path());
    blocking.reload();
    ASSERT_EQ(blocking.installed().size(), 5) << blocking.issues().join('\n').toStdString();

    Plugins& registry = *folder.registry;
    bool done = false;
    QStringList seenInDone;
    bool onMainThread = false;
    registry.reloadInBackground([&] {
        done = true;
        seenInDone = everything(registry);
        onMainThread = isMainThread();
    });
    // Nothing changes under the main thread until it takes the result.
    EXPECT_TRUE(registry.reloading());
    EXPECT_TRUE(registry.installed().isEmpty());
    EXPECT_FALSE(registry.enabled("tiling"));

    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(registry.reloading());
    EXPECT_EQ(seenInDone, everything(blocking));
    EXPECT_EQ(everything(registry), everything(blocking));
}

TEST(BackgroundReload, ASwitchMadeMeanwhileWins)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("alpha.delvane", manifest(linkManifest("alpha", { "one" })));
    folder.plugin("beta.delvane", manifest(linkManifest("beta", { "two" })));
    Plugins& registry = *folder.registry;
    registry.reload();

    registry.reloadInBackground();
    // Installed already, so this only activates again; the scan under way still
    // has "alpha" switched on.
    registry.toggle("alpha", false);
    ASSERT_TRUE(waitUntil([&] { return !registry.reloading(); }));

    EXPECT_FALSE(registry.enabled("alpha"));
    EXPECT_FALSE(registry.commandFor("one"));
    EXPECT_FALSE(registry.link("one"));
    EXPECT_TRUE(registry.enabled("beta"));
    EXPECT_EQ(ids(registry.installed()), QStringList({ "alpha", "beta" }));
}

TEST(BackgroundReload, ANewerReloadDropsTheOlderResult)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("alpha.delvane", manifest(linkManifest("alpha")));
    const QString other = env.path("Other");
    QDir().mkpath(other + "/beta.delvane");
    QFile file(other + "/beta.delvane/plugin.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(manifest(linkManifest("beta", { "two" })));
    file.close();
    Plugins& registry = *folder.registry;

    // The older reload reads the first folder; the newer, blocking one the other.
    int calls = 0;
    registry.reloadInBackground([&] { ++calls; });
    registry.folder = other;
    registry.reload();
    ASSERT_EQ(ids(registry.installed()), QStringList { "beta" });
    // The older result must not come back over the newer one, and whoever waited
    // for it still hears of it.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(ids(registry.installed()), QStringList { "beta" });
    EXPECT_TRUE(registry.commandFor("two"));
    EXPECT_FALSE(registry.reloading());

    // Of two background reloads the second one's result is the one that stays.
    registry.folder = folder.path();
    registry.reloadInBackground([&] { ++calls; });
    registry.folder = other;
    registry.reloadInBackground([&] { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return calls == 3; }));
    EXPECT_EQ(ids(registry.installed()), QStringList { "beta" });
    EXPECT_FALSE(registry.reloading());
}

TEST(BackgroundReload, TablesSetByHandOvertakeAScan)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("alpha.delvane", manifest(linkManifest("alpha")));
    Plugins& registry = *folder.registry;
    bool done = false;
    registry.reloadInBackground([&] { done = true; });
    registry.setTablesForTesting({});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(registry.installed().isEmpty());
}

TEST(BackgroundReload, AResultForAGoneRegistryIsDropped)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("alpha.delvane", manifest(linkManifest("alpha")));
    bool done = false;
    folder.registry->reloadInBackground([&] { done = true; });
    folder.registry.reset();
    // The scan finishes and posts its result; the result finds nobody to take it.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_FALSE(done);
}

// Many folders go through several threads at once; the outcome is still that
// of checking them one by one in name order. Every id is used by three folders
// in a row: the first accepted one keeps it, including after a first one that
// failed, and a later twin is a duplicate even when it has faults of its own.
TEST(BackgroundReload, ManyFoldersKeepTheirOrderAcrossThreads)
{
    TestEnv env;
    PluginFolder folder(env);
    QStringList installed, issues;
    for (int group = 0; group < 120; ++group) {
        const QString id = QStringLiteral("id-%1").arg(group);
        for (int member = 0; member < 3; ++member) {
            const QString name = QStringLiteral("p%1-%2.delvane").arg(group, 3, 10, QLatin1Char('0')).arg(member);
            QJsonObject object = linkManifest(id);
            const bool faulty = (group % 4 == 0 && member == 0) || (group % 4 == 1 && member == 1);
            if (faulty)
                object = with(object, "widgetCommand", "go");
            folder.plugin(name, manifest(object));
            const bool firstGood = group % 4 == 0 ? member == 1 : member == 0;
            if (firstGood)
                installed << id;
            else if (faulty && group % 4 == 0)
                issues << name + " · Widget benötigt einen eigenen API-2-Befehl.";
            else
                issues << name + " · ID doppelt oder Manifest ungültig";
        }
    }
    for (const bool background : { false, true }) {
        Plugins registry(folder.path());
        if (background) {
            registry.reloadInBackground();
            ASSERT_TRUE(waitUntil([&] { return !registry.reloading(); }));
        } else {
            registry.reload();
        }
        EXPECT_EQ(ids(registry.installed()), installed) << background;
        EXPECT_EQ(registry.issues(), issues) << background;
    }
}

} // namespace
