#include "panel/Bridge.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "plugins/Plugins.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/RegistryReset.h"

#include <gtest/gtest.h>

namespace {
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + error.what();
    }
    return QStringLiteral("<no failure>");
}

// A fake "node" that records its arguments and standard input and prints a canned reply.
void fakeNode(const TestEnv& env, const QString& relative, const QByteArray& reply, bool executable = true)
{
    env.write("reply.json", reply);
    env.write(relative,
        "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HOME/args\"\ncat > \"$HOME/stdin\"\ncat \"$HOME/reply.json\"\n",
        executable);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Resources {
public:
    explicit Resources(const TestEnv& env)
        : folder_(env.path("resources"))
    {
        QDir().mkpath(folder_);
        qputenv("DELVANE_RESOURCES", folder_.toLocal8Bit());
    }
    ~Resources() { qunsetenv("DELVANE_RESOURCES"); }
    void add(const QString& name) const
    {
        QFile file(folder_ + "/" + name);
        file.open(QIODevice::WriteOnly);
    }

private:
    QString folder_;
};
} // namespace

TEST(Bridge, NodeLookupOrder)
{
    TestEnv env;
    // A non-executable file in ~/.local/bin is passed over.
    env.write(".local/bin/node", "#!/bin/sh\n", false);
    const QString found = nodePath();
    EXPECT_NE(found, env.path(".local/bin/node"));
    fakeNode(env, ".local/bin/node", "[]");
    EXPECT_EQ(nodePath(), env.path(".local/bin/node"));
}

TEST(Bridge, SystemPlacesInOrder)
{
    TestEnv env;
    env.write("opt/node", "#!/bin/sh\n", false);
    env.write("usr-local/node", "#!/bin/sh\n", true);
    env.write("usr/node", "#!/bin/sh\n", true);
    setSystemNodePaths(QStringList { env.path("opt/node"), env.path("usr-local/node"), env.path("usr/node") });
    EXPECT_EQ(nodePath(), env.path("usr-local/node"));
    setSystemNodePaths(std::nullopt);
}

TEST(Bridge, NoNodeMessageComesBeforeMissingScript)
{
    TestEnv env;
    Resources resources(env); // holds no scripts at all
    setSystemNodePaths(QStringList {});
    EXPECT_EQ(failureOf([] { bridgeRecords("providers", {}); }), "Node.js ab Version 20 installieren.");
    setSystemNodePaths(std::nullopt);
}

TEST(Bridge, MissingScriptResource)
{
    TestEnv env;
    Resources resources(env);
    fakeNode(env, ".local/bin/node", "[]");
    EXPECT_EQ(failureOf([] { bridgeRecords("providers", {}); }), "bridge.mjs fehlt");
}

TEST(Bridge, OptionsReachTheScriptAsOneJsonObject)
{
    TestEnv env;
    Resources resources(env);
    resources.add("bridge.mjs");
    fakeNode(env, ".local/bin/node", R"([{"title":"T","sub":"S","id":"1","info":"I"}])");

    EXPECT_EQ(bridgeRecords("providers", {}).size(), 1);
    EXPECT_EQ(readFile(env.path("stdin")), QByteArray("{}"));
    const QList<QByteArray> args = readFile(env.path("args")).split('\n');
    ASSERT_GE(args.size(), 3);
    EXPECT_EQ(args[1], (env.path("resources") + "/bridge.mjs").toLocal8Bit());
    EXPECT_EQ(args[2], QByteArray("providers"));

    bridgeRecords("providers", { { "a", "x y" }, { "b", "\"quoted\"" } });
    const QJsonObject sent = QJsonDocument::fromJson(readFile(env.path("stdin"))).object();
    EXPECT_EQ(sent.value("a").toString(), "x y");
    EXPECT_EQ(sent.value("b").toString(), "\"quoted\"");
}

TEST(Bridge, PluginMethodOfASwitchedOffPluginStartsNothing)
{
    TestEnv env;
    Resources resources(env);
    resources.add("bridge.mjs");
    resources.add("plugin-runner.mjs");
    fakeNode(env, ".local/bin/node", "[]");
    editRegistry([](Plugins::Tables& tables) { tables.active.remove("slack"); });
    EXPECT_EQ(failureOf([] { bridgeRecords("channels", {}); }), "Plugin slack ist deaktiviert oder fehlt.");
    EXPECT_FALSE(QFile::exists(env.path("stdin")));
}

TEST(Bridge, PluginMethodSendsTheModuleBytesAsBase64)
{
    TestEnv env;
    Resources resources(env);
    resources.add("plugin-runner.mjs");
    fakeNode(env, ".local/bin/node", "[]");
    PluginInfo slack;
    slack.id = "slack";
    slack.source = QByteArray("export const channels = () => [];");
    editRegistry([&](Plugins::Tables& tables) { tables.active.insert("slack", slack); });
    bridgeRecords("channels", {});
    editRegistry([](Plugins::Tables& tables) { tables.active.remove("slack"); });
    const QJsonObject sent = QJsonDocument::fromJson(readFile(env.path("stdin"))).object();
    EXPECT_EQ(QByteArray::fromBase64(sent.value("source").toString().toLatin1()), *slack.source);
    EXPECT_TRUE(sent.value("options").isObject());
    EXPECT_TRUE(sent.value("options").toObject().isEmpty());
    EXPECT_TRUE(readFile(env.path("args")).contains("plugin-runner.mjs"));
}

TEST(Bridge, ReplyShapes)
{
    TestEnv env;
    Resources resources(env);
    resources.add("bridge.mjs");
    struct Case {
        QByteArray reply;
        bool list; // ask for records (else text)
        bool ok;
        int count;
    } cases[] = {
        { "[]", true, true, 0 },
        { R"({"title":"a","sub":"b","id":"c","info":"d"})", true, false, 0 },
        { R"([{"title":"a","sub":"b","id":"c","info":"d"}])", true, true, 1 },
        { R"([{"title":"a","sub":"b","id":"c","info":"d","body":null}])", true, true, 1 },
        { R"([{"title":"a","sub":"b","id":"c"}])", true, false, 0 },
        { R"([{"title":"a","sub":"b","id":"c","info":5}])", true, false, 0 },
        { R"([{"title":"a","sub":"b","id":"c","info":"d","body":7}])", true, false, 0 },
        { R"("eine Zeile")", false, true, 0 },
        { "bare-word", false, false, 0 },
        { "[]", false, false, 0 },
    };
    for (const Case& c : cases) {
        fakeNode(env, ".local/bin/node", c.reply);
        bool ok = true;
        int count = 0;
        try {
            if (c.list)
                count = int(bridgeRecords("m", {}).size());
            else
                bridgeText("m", {});
        } catch (const Failure&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.reply.constData();
        EXPECT_EQ(count, c.count) << c.reply.constData();
    }
}

TEST(Bridge, ScriptErrorsReachTheUserInGerman)
{
    TestEnv env;
    Resources resources(env);
    resources.add("bridge.mjs");
    const QString fault = "Das Skript bridge.mjs ist mit einem Fehler abgebrochen.";
    struct Case {
        const char* stderrText;
        QString shown;
    } cases[] = {
        // The script's own words pass unchanged.
        { "Kein Slack-Token angegeben.", "Kein Slack-Token angegeben." },
        { "Unbekannte Methode: x", "Unbekannte Methode: x" },
        // What Node.js prints for a fault does not.
        { "TypeError: Cannot read properties of undefined (reading 'x')", fault },
        { "file:///opt/bridge.mjs:3\n  foo(\n  ^\nSyntaxError: Unexpected end of input\n    at x (node:internal)",
            fault },
        { "node: bad option: --frobnicate", fault },
        { "Error [ERR_MODULE_NOT_FOUND]: Cannot find package 'x'", fault },
        { "(node:123) ExperimentalWarning: something", fault },
    };
    for (const Case& c : cases) {
        env.write(".local/bin/node",
            QByteArray("#!/bin/sh\ncat >/dev/null\nprintf '") + c.stderrText + "\\n' >&2\nexit 1\n", true);
        EXPECT_EQ(failureOf([] { bridgeRecords("m", {}); }), c.shown) << c.stderrText;
    }
    // A reply that is no JSON says so without the parser's English.
    fakeNode(env, ".local/bin/node", "{kaputt");
    EXPECT_EQ(failureOf([] { bridgeRecords("m", {}); }), "Antwort nicht lesbar: kein JSON");
    // A Node.js that cannot be started.
    env.write(".local/bin/node", "", true); // no interpreter line: exec fails
    EXPECT_EQ(failureOf([] { bridgeRecords("m", {}); }),
        "Node.js lässt sich nicht starten (" + env.path(".local/bin/node") + ").");
}

TEST(Bridge, AFaultOfTheRealScriptIsAGermanText)
{
    TestEnv env;
    const QString node = nodePath();
    if (node.isEmpty())
        GTEST_SKIP() << "no Node.js";
    Resources resources(env);
    // Node.js itself rejects the script and prints its stack trace.
    env.write("resources/bridge.mjs", "export function broken( {\n");
    EXPECT_EQ(
        failureOf([] { bridgeRecords("providers", {}); }), "Das Skript bridge.mjs ist mit einem Fehler abgebrochen.");
}

TEST(Bridge, RealScriptAnswersUnknownMethodWithAnError)
{
    TestEnv env;
    const QString node = nodePath();
    if (node.isEmpty())
        GTEST_SKIP() << "no Node.js";
    qputenv("DELVANE_RESOURCES", DELVANE_BUILD_DIR "/share/delvane");
    EXPECT_EQ(failureOf([] { bridgeRecords("gibt-es-nicht", {}); }), "Unbekannte Methode: gibt-es-nicht");
    qunsetenv("DELVANE_RESOURCES");
}

TEST(Record, Decoding)
{
    const Record withBody = Record::decode(
        QJsonDocument::fromJson(R"({"title":"t","sub":"s","id":"i","info":"n","body":"b","x":1})").object());
    EXPECT_EQ(withBody.body, std::optional<QString>("b"));
    const Record nullBody = Record::decode(
        QJsonDocument::fromJson(R"({"title":"t","sub":"s","id":"i","info":"n","body":null})").object());
    EXPECT_FALSE(nullBody.body.has_value());
    EXPECT_THROW(
        Record::decode(QJsonDocument::fromJson(R"({"title":null,"sub":"s","id":"i","info":"n"})").object()), Failure);
}
