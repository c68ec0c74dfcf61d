#include "PanelFixture.h"

#include <QDir>
#include <QFile>

#include <tuple>

namespace {

// The model against the real registry: manifests on disk, reload and toggle.
class WithRegistry : public PanelTest {
protected:
    void SetUp() override
    {
        oldFolder = plugins().folder;
        plugins().folder = env.path("Plugins");
        write("Handbuch.delvane/plugin.json",
            R"({"api":1,"id":"handbuch","name":"Handbuch","commands":["docs"],"links":{"docs":"https://example.org/docs"}})");
        write("Eigen.delvane/plugin.json", R"({"api":2,"id":"eigen","name":"Eigen","commands":["chat","notiz"]})");
        write("Eigen.delvane/main.js", "function run(text) { return text; }");
        plugins().reload();
        ASSERT_TRUE(plugins().issues().isEmpty()) << plugins().issues().join("; ").toStdString();
    }
    void TearDown() override
    {
        TestRegistry::clear();
        plugins().folder = oldFolder;
    }
    void write(const QString& relative, const QByteArray& bytes) { env.write("Plugins/" + relative, bytes); }
    // "Neu laden": the folder is read in the background; the steps after it follow
    // when the new tables are in.
    void rescan()
    {
        bool followed = false;
        m().reloadPlugins(std::nullopt, true, [&] { followed = true; });
        ASSERT_TRUE(waitUntil([&] { return followed; }));
    }
    QString oldFolder;
};

TEST_F(WithRegistry, CommandsAndLinksReachTheModel)
{
    ASSERT_TRUE(plugins().commandFor("eigen:chat")) << "a command named like a built-in route is prefixed";
    m().go("docs");
    EXPECT_EQ(workspaceCalls(), QStringList { "openURL https://example.org/docs" });

    m().go("eigen:chat");
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Eigen");
    m().go("chat");
    EXPECT_EQ(m().route(), "Chat") << "the built-in chat page, not the plug-in";

    QStringList routes;
    for (const auto& row : Model::actions())
        routes << row[0];
    EXPECT_GT(routes.indexOf("eigen:chat"), routes.indexOf("settings")) << "plug-in rows follow the built-in ones";
    EXPECT_GT(routes.indexOf("notiz"), routes.indexOf("settings"));
}

TEST_F(WithRegistry, SwitchingOffClosesTheOpenPage)
{
    m().go("eigen:chat");
    ASSERT_EQ(m().route(), "Eingabe");
    m().reloadPlugins(QString("eigen"), false);
    EXPECT_FALSE(plugins().commandFor("eigen:chat"));
    EXPECT_EQ(m().route(), "") << "the input page of a plug-in that went away closes";

    m().reloadPlugins(QString("eigen"), true);
    EXPECT_TRUE(plugins().commandFor("eigen:chat"));

    // A whole rescan after the manifest changed: the page of the old revision is gone.
    m().quickCommand("notiz", "");
    auto submit = m().submit;
    write("Eigen.delvane/plugin.json", R"({"api":2,"id":"eigen","name":"Eigen 2","commands":["chat","notiz"]})");
    rescan();
    ASSERT_TRUE(plugins().commandFor("notiz"));
    submit("Text");
    EXPECT_TRUE(m().jobs->isEmpty()) << "the input page of the old revision runs nothing";
}

// A switch changes which commands are offered, not what is indexed: the catalogue
// of every installed command stays, and with it its index. A rescan makes a new one.
TEST_F(WithRegistry, ASwitchChangesOnlyWhichCommandsAreOffered)
{
    const auto tags = [this](const QString& query) {
        QStringList list;
        for (const Row& row : m().commandRows(query))
            list << row.tag;
        return list;
    };
    const std::shared_ptr<const CommandCatalogue> catalogue = plugins().catalogue();
    EXPECT_TRUE(tags("notiz").contains("/notiz"));
    m().reloadPlugins(QString("eigen"), false);
    EXPECT_EQ(plugins().catalogue(), catalogue);
    EXPECT_FALSE(tags("notiz").contains("/notiz"));
    EXPECT_FALSE(tags("eigen").contains("/eigen:chat"));
    EXPECT_TRUE(tags("docs").contains("/docs"));
    m().reloadPlugins(QString("eigen"), true);
    EXPECT_EQ(plugins().catalogue(), catalogue);
    EXPECT_TRUE(tags("eigen").contains("/eigen:chat"));
    rescan();
    EXPECT_NE(plugins().catalogue(), catalogue);
    EXPECT_TRUE(tags("notiz").contains("/notiz"));
}

// "Neu laden" of a large folder: the call returns while the folder is read, the
// old commands stay offered meanwhile, and what lands is what a reload that waits
// makes of the same folder.
TEST_F(WithRegistry, RescanKeepsTheOldTablesUntilTheSameNewOnesAreIn)
{
    for (int i = 0; i < 1500; ++i)
        write(QStringLiteral("P%1.delvane/plugin.json").arg(i),
            QStringLiteral(
                R"({"api":1,"id":"p-%1","name":"P %1","commands":["los","p-%1"],"links":{"los":"https://example.org/%1","p-%1":"https://example.org/p/%1"}})")
                .arg(i)
                .toUtf8());
    write("Doppelt.delvane/plugin.json",
        R"({"api":1,"id":"p-3","name":"Doppelt","commands":["x"],"links":{"x":"https://example.org/x"}})");
    write("Kaputt.delvane/plugin.json", "{");

    bool followed = false;
    m().reloadPlugins(std::nullopt, true, [&] { followed = true; });
    EXPECT_TRUE(plugins().reloading()) << "the call returns before the folder is read";
    EXPECT_FALSE(followed);
    EXPECT_TRUE(plugins().commandFor("docs")) << "the old commands stay meanwhile";
    EXPECT_FALSE(plugins().commandFor("p-7"));
    ASSERT_TRUE(waitUntil([&] { return followed; }, 60));

    const auto state = [] {
        QStringList ids, routes;
        for (const PluginInfo& plugin : plugins().installed())
            ids << plugin.id;
        for (const CommandRow& row : plugins().actions())
            routes << row[0];
        return std::make_tuple(ids, routes, plugins().issues());
    };
    const auto landed = state();
    EXPECT_EQ(std::get<0>(landed).size(), 1502);
    EXPECT_TRUE(std::get<1>(landed).contains("p-3:los"));
    EXPECT_EQ(std::get<2>(landed).size(), 2);
    ASSERT_TRUE(waitUntil([this] {
        for (const Row& row : m().commandRows("p-1499"))
            if (row.tag == "/p-1499")
                return true;
        return false;
    })) << "the new commands are offered once their index is in";

    plugins().reload();
    EXPECT_EQ(state(), landed);
}

} // namespace
