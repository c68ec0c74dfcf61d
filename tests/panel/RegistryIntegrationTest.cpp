#include "PanelFixture.h"

#include <QDir>
#include <QFile>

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
    m().reloadPlugins(std::nullopt, true);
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
    m().reloadPlugins(std::nullopt, true);
    EXPECT_NE(plugins().catalogue(), catalogue);
    EXPECT_TRUE(tags("notiz").contains("/notiz"));
}

} // namespace
