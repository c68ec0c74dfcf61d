// The script host with the real DelvaneWorker beside the test program, and with
// stand-in workers (plain system programs and small shell scripts) where the
// host's own judgement of a worker is what is being tested.

#include "plugins/ScriptHost.h"
#include "PluginFixture.h"
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "plugins/PluginInfo.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace {

const QString aborted = QStringLiteral("Plugin abgebrochen. Zeitlimit, Fehler oder ungültige Textausgabe.");
const QString refused = QStringLiteral("Eingabe zu lang oder Befehl ungültig");

// A script plug-in "probe" with the commands "test" and "other", its folder in
// the test's home holding `mainJs`.
PluginInfo scriptPlugin(const TestEnv& env, const QByteArray& mainJs)
{
    env.write("Plugins/probe.delvane/main.js", mainJs);
    PluginInfo plugin;
    plugin.api = 2;
    plugin.id = QStringLiteral("probe");
    plugin.name = QStringLiteral("Probe");
    plugin.commands = { QStringLiteral("test"), QStringLiteral("other") };
    plugin.dir = env.path("Plugins/probe.delvane");
    plugin.revision = QStringLiteral("0123abcd");
    return plugin;
}

QByteArray plugin(const QByteArray& run)
{
    return "const plugin=definePlugin({run:" + run + "})";
}

// Runs and returns the result, or the failure's text prefixed with "!".
QString outcome(const std::function<QString()>& call)
{
    try {
        return call();
    } catch (const std::exception& error) {
        return QStringLiteral("!") + errorText(error);
    }
}

QString run(const PluginInfo& info, const QString& command, const QString& text)
{
    return outcome([&] { return ScriptHost::run(info, command, text); });
}

QString runWith(const QString& worker, const PluginInfo& info, const QString& text = {})
{
    return outcome([&] { return ScriptHost::run(info, QStringLiteral("test"), text, worker); });
}

// Children of this process, zombies included.
int childCount()
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: the command may hold blanks, so start after ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            ++count;
    }
    return count;
}

} // namespace

TEST(ScriptHost, RunsTheCommandInTheWorker)
{
    TestEnv env;
    const PluginInfo upper = scriptPlugin(env, plugin("({text,command})=>command+':'+text.toUpperCase()"));
    EXPECT_EQ(run(upper, "test", "grüße"), "test:GRÜSSE");
    EXPECT_EQ(run(upper, "other", ""), "other:");

    // White space and line breaks around the result are the plug-in's own.
    const PluginInfo spaced = scriptPlugin(env, plugin("({text})=>'  '+text+' \\n\\n'"));
    EXPECT_EQ(run(spaced, "test", "x"), "  x \n\n");

    // Every run reads "main.js" again.
    env.write("Plugins/probe.delvane/main.js", plugin("()=>'neu'"));
    EXPECT_EQ(run(upper, "test", "x"), "neu");
}

TEST(ScriptHost, RefusesBeforeAnyProcessStarts)
{
    TestEnv env;
    // A worker that leaves a mark when it is started at all.
    const QString mark = env.path("started");
    env.write("marking-worker", "#!/bin/sh\necho x >> '" + mark.toUtf8() + "'\ncat >/dev/null\nprintf ok\n", true);
    const QString worker = env.path("marking-worker");

    const PluginInfo script = scriptPlugin(env, plugin("()=>'x'"));
    PluginInfo link = script;
    link.api = 1;
    PluginInfo noFolder = script;
    noFolder.dir.reset();
    const QString tooLong = QString(32'768, QChar(0x00E4)) + QLatin1Char('a'); // 65,537 UTF-8 bytes

    EXPECT_EQ(runWith(worker, link), "!" + refused);
    EXPECT_EQ(runWith(worker, noFolder), "!" + refused);
    EXPECT_EQ(outcome([&] { return ScriptHost::run(script, "undeclared", "", worker); }), "!" + refused);
    EXPECT_EQ(runWith(worker, script, tooLong), "!" + refused);
    EXPECT_FALSE(QFileInfo::exists(mark));

    // One byte less, and the worker runs.
    EXPECT_EQ(runWith(worker, script, tooLong.chopped(1)), "ok");
    EXPECT_TRUE(QFileInfo::exists(mark));
}

TEST(ScriptHost, InputOfExactlyTheLimitReachesTheScript)
{
    TestEnv env;
    const PluginInfo length = scriptPlugin(env, plugin("({text})=>String(text.length)"));
    EXPECT_EQ(run(length, "test", QString(32'768, QChar(0x00E4))), "32768");
}

TEST(ScriptHost, ScriptFileLimitsAndEncoding)
{
    TestEnv env;
    const QByteArray body = plugin("()=>'ok'") + "\n//";
    const QByteArray atLimit = body + QByteArray(131'072 - body.size(), 'x');
    EXPECT_EQ(run(scriptPlugin(env, atLimit), "test", ""), "ok");
    EXPECT_EQ(run(scriptPlugin(env, atLimit + "x"), "test", ""), "!Datei zu groß oder kein reguläres Dokument");
    // Latin-1 "ä" is no UTF-8.
    EXPECT_EQ(run(scriptPlugin(env, plugin("()=>'\xE4'")), "test", ""), "!JavaScript nicht lesbar");
    // A multi-byte sequence cut off at the very end is not text either.
    EXPECT_EQ(run(scriptPlugin(env, plugin("()=>'x'") + "//\xC3"), "test", ""), "!JavaScript nicht lesbar");

    // "main.js" as a symbolic link is refused by the reader; a missing one gives the
    // file system's own error.
    PluginInfo linked = scriptPlugin(env, plugin("()=>'x'"));
    QFile::rename(env.path("Plugins/probe.delvane/main.js"), env.path("real.js"));
    QFile::link(env.path("real.js"), env.path("Plugins/probe.delvane/main.js"));
    EXPECT_EQ(run(linked, "test", ""), "!Datei zu groß oder kein reguläres Dokument");
    QFile::remove(env.path("Plugins/probe.delvane/main.js"));
    const QString missing = run(linked, "test", "");
    EXPECT_TRUE(missing.startsWith('!'));
    EXPECT_NE(missing, "!" + aborted);
}

TEST(ScriptHost, ScriptFailuresGiveTheOneText)
{
    TestEnv env;
    for (const QByteArray& source : { plugin("()=>{throw new Error('nein')}"), plugin("()=>42"),
             QByteArray("const plugin = {"), plugin("()=>'\\uD800'") })
        EXPECT_EQ(run(scriptPlugin(env, source), "test", ""), "!" + aborted) << source.toStdString();
}

TEST(ScriptHost, PassesTheStoredSettings)
{
    TestEnv env;
    PluginInfo info = scriptPlugin(env, plugin("({settings})=>JSON.stringify(settings)"));
    EXPECT_EQ(run(info, "test", ""), "{}");

    PluginSetting lang;
    lang.key = QStringLiteral("lang");
    lang.title = QStringLiteral("Sprache");
    lang.type = QStringLiteral("choice");
    lang.choices = QStringList { "DE", "EN" };
    lang.defaultValue = QStringLiteral("DE");
    info.settings = QList<PluginSetting> { lang };
    EXPECT_EQ(run(info, "test", ""), R"({"lang":"DE"})");

    pref().setStringMap(info.settingsKey(), { { "lang", "EN" }, { "undeclared", "weg" } });
    EXPECT_EQ(run(info, "test", ""), R"({"lang":"EN"})");
}

// The same through the registry: the revision of the installed manifest picks the
// stored values.
TEST(ScriptHost, SettingsOfAnInstalledPlugin)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("prefcheck.delvane",
        R"({"api":2,"id":"prefcheck","name":"Prefcheck","commands":["test"],"settings":[{"key":"lang","title":"Sprache","type":"choice","choices":["DE","EN"],"defaultValue":"DE"}]})",
        { { "main.js", "const plugin=definePlugin({run:({settings})=>settings.lang})" } });
    folder.registry->reload();
    ASSERT_EQ(folder.registry->installed().size(), 1) << folder.registry->issues().join("; ").toStdString();
    const PluginInfo installed = folder.registry->installed().first();

    EXPECT_EQ(run(installed, "test", ""), "DE");
    pref().setStringMap("plugin.settings.prefcheck." + installed.revision, { { "lang", "EN" } });
    EXPECT_EQ(run(installed, "test", ""), "EN");
}

TEST(ScriptHost, RequestEnvironmentAndFolderOfTheWorker)
{
    TestEnv env;
    PluginInfo info = scriptPlugin(env, "const plugin={run:()=>'x'}");

    // cat answers with the request itself.
    const QJsonObject request = QJsonDocument::fromJson(runWith("/bin/cat", info, "eingabe").toUtf8()).object();
    EXPECT_EQ(request.keys(), (QStringList { "command", "settings", "source", "text" }));
    EXPECT_EQ(request["command"].toString(), "test");
    EXPECT_EQ(request["text"].toString(), "eingabe");
    EXPECT_EQ(request["source"].toString(), "const plugin={run:()=>'x'}");
    EXPECT_TRUE(request["settings"].isObject());
    EXPECT_TRUE(request["settings"].toObject().isEmpty());

    // Nothing of our environment is passed on, and the worker runs in the temporary folder.
    EXPECT_EQ(runWith("/usr/bin/env", info), "LANG=de_DE.UTF-8\n");
    EXPECT_EQ(runWith("/bin/pwd", info), QFileInfo(QDir::tempPath()).canonicalFilePath() + "\n");
}

TEST(ScriptHost, JudgesWhatTheWorkerAnswers)
{
    TestEnv env;
    const PluginInfo info = scriptPlugin(env, "const plugin={run:()=>'x'}");
    auto worker = [&](const char* name, const QByteArray& body) {
        env.write(name, "#!/bin/sh\ncat >/dev/null\n" + body + "\n", true);
        return env.path(name);
    };
    EXPECT_EQ(runWith(worker("at-limit", "head -c 131072 /dev/zero | tr '\\0' a"), info), QString(131'072, 'a'));
    EXPECT_EQ(runWith(worker("over-limit", "head -c 131073 /dev/zero | tr '\\0' a"), info), "!" + aborted);
    EXPECT_EQ(runWith(worker("latin1", "printf '\\344'"), info), "!" + aborted);
    EXPECT_EQ(runWith(worker("status-1", "printf ok; exit 1"), info), "!" + aborted);
    EXPECT_EQ(runWith(worker("signal", "printf ok; kill -TERM $$"), info), "!" + aborted);

    // Endless output: the worker is killed at the limit, before its five seconds are up.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runWith("/usr/bin/yes", info), "!" + aborted);
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_EQ(childCount(), 0);
}

TEST(ScriptHost, MissingWorkerIsTheSystemsError)
{
    TestEnv env;
    const PluginInfo info = scriptPlugin(env, "const plugin={run:()=>'x'}");
    try {
        ScriptHost::run(info, "test", "", env.path("DelvaneWorker"));
        ADD_FAILURE() << "started a missing worker";
    } catch (const LaunchError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

// The real worker ends a runaway script itself; a worker that ignores every limit
// of its own is killed by the host after five seconds. Neither stays behind.
TEST(ScriptHost, RunawayScriptsEndInTime)
{
    TestEnv env;
    const PluginInfo endless = scriptPlugin(env, plugin("()=>{for(;;){}}"));
    env.write("stubborn-worker", "#!/bin/sh\nexec sleep 30\n", true);

    auto real = std::async(std::launch::async, [&] {
        QElapsedTimer timer;
        timer.start();
        const QString result = run(endless, "test", "");
        return std::make_pair(result, timer.elapsed());
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runWith(env.path("stubborn-worker"), endless), "!" + aborted);
    const qint64 stubborn = timer.elapsed();
    // Not before its five seconds, and not the half minute it would sleep.
    EXPECT_GE(stubborn, 4900);
    EXPECT_LE(stubborn, 20000);

    const auto [result, elapsed] = real.get();
    EXPECT_EQ(result, "!" + aborted);
    EXPECT_LE(elapsed, 20000);
    EXPECT_EQ(childCount(), 0);
}

TEST(ScriptHost, RunsSideBySide)
{
    TestEnv env;
    const PluginInfo echo = scriptPlugin(env, plugin("({text})=>'<'+text+'>'"));
    std::vector<std::future<QString>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] { return run(echo, "test", QString::number(i)); }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(runs[i].get(), QStringLiteral("<%1>").arg(i));
    EXPECT_EQ(childCount(), 0);
}
