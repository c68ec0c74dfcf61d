#include "selfcheck/Groups.h"
#include "selfcheck/V1Tests.h"

#include "base/Defaults.h"
#include "plugins/Plugins.h"
#include "support/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace selfcheck;

namespace {

// The program's catalogue check, run over a catalogue of the test's own.
class CatalogueCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)&isolatedTests; // links the program's groups in
        qputenv("DELVANE_RESOURCES", env_.path("resources").toLocal8Bit());
        QDir().mkpath(env_.path("resources/Catalog"));
        run_.folder = env_.path("test");
        QDir().mkpath(run_.folder);
        run_.suite = std::make_shared<Defaults>(suiteFile(run_.folder));
        run_.all = std::make_unique<Plugins>(run_.folder + "/all", run_.suite);
    }
    void TearDown() override { qunsetenv("DELVANE_RESOURCES"); }

    void package(const QString& id, const QString& url)
    {
        env_.write("resources/Catalog/" + id + ".delvane/plugin.json",
            QString(R"({"api":1,"id":"%1","name":"%1","commands":["%1-docs"],"links":{"%1-docs":"%2"}})")
                .arg(id, url)
                .toUtf8());
    }

    TestEnv env_;
    selfcheck::Run run_;
};

} // namespace

TEST_F(CatalogueCheck, InstallsEachPackageAloneAndAllTogether)
{
    package("alpha", "https://alpha.delvane.test/");
    package("beta", "https://beta.delvane.test/");
    package("gamma", "https://gamma.delvane.test/");

    ::testing::internal::CaptureStdout();
    Groups::builtIn().run("CataloguePackages", run_);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "3 catalog packages tested individually and together\n");
    for (const char* id : { "alpha", "beta", "gamma" }) {
        EXPECT_TRUE(QFileInfo::exists(run_.folder + "/" + id + "/" + id + ".delvane/plugin.json")) << id;
        EXPECT_TRUE(run_.all->enabled(id)) << id;
    }
}

TEST_F(CatalogueCheck, PackageThatFailsAloneStopsTheRun)
{
    package("alpha", "https://alpha.delvane.test/");
    package("broken", "file:///etc/passwd");

    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            Groups::builtIn().run("CataloguePackages", run_);
        },
        ::testing::ExitedWithCode(2), "^Fatal error: V1Tests, line [0-9]+\n$");
}

TEST_F(CatalogueCheck, EmptyCatalogueStillReports)
{
    ::testing::internal::CaptureStdout();
    Groups::builtIn().run("CataloguePackages", run_);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0 catalog packages tested individually and together\n");
}
