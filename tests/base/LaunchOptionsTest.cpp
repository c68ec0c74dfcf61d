// The command line, read once into the launch options: which flags count where,
// and what is ignored.
#include "base/LaunchOptions.h"
#include "plugins/Plugins.h"
#include "shell/App.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>

// The flags that are set, for failure messages.
void PrintTo(const LaunchOptions& options, std::ostream* out)
{
    // A flag without an entry here never shows in a failure message, so two options that compare
    // unequal could print the same text.
    const std::pair<const char*, bool> flags[] = {
        { "unitTest", options.unitTest },
        { "stress", options.stress },
        { "preview", options.preview },
        { "slackTest", options.slackTest },
        { "featureTest", options.featureTest },
        { "v5Ui", options.v5Ui },
        { "dockUi", options.dockUi },
        { "openSlack", options.openSlack },
        { "tilingUi", options.tilingUi },
        { "widgetTest", options.widgetTest },
        { "canvasTest", options.canvasTest },
        { "canvasProfile", options.canvasProfile },
    };
    *out << "{";
    for (const auto& [name, on] : flags)
        if (on)
            *out << " " << name;
    if (!options.previewPath.isEmpty())
        *out << " previewPath=" << options.previewPath.toStdString();
    if (!options.previewPage.isEmpty())
        *out << " previewPage=" << options.previewPage.toStdString();
    // Tests the optional, not the list: "--wm" alone prints "tilingWords=[]", while a line without
    // it prints nothing.
    if (options.tilingWords)
        *out << " tilingWords=[" << options.tilingWords->join(' ').toStdString() << "]";
    *out << " }";
}

namespace {

// One row of the table. Fields that `expected` doesn't name keep their defaults, and since the
// options are compared as a whole, a row also fails when parsing sets something extra.
struct Case {
    const char* name;
    QStringList line; // after the program's path
    LaunchOptions expected;
};

class LaunchOptionsTable : public ::testing::TestWithParam<Case> { };

TEST_P(LaunchOptionsTable, Parse)
{
    const Case& c = GetParam();
    // The path fills the first place, so a row's first word is the argument right after the
    // program. The "--wm" rows depend on that position.
    EXPECT_EQ(LaunchOptions::parse(QStringList { "/usr/bin/Delvane" } + c.line), c.expected);
}

const QString png = QStringLiteral("/tmp/panel.png");

// The designated initializers must follow the order in which LaunchOptions declares its fields,
// not that of the command line: "--stress --unit-test" is still written unitTest first. The last
// argument decides the picture: with png, "--preview", "--v5-ui", "/tmp/b.png" it is "/tmp/b.png",
// and when "--open-slack" comes last there is none, although png follows "--preview". The lambda
// turns `name` into the test's suffix, so names must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(CommandLines, LaunchOptionsTable,
    ::testing::Values(Case { "nothing", {}, {} }, Case { "selfChecks", { "--unit-test" }, { .unitTest = true } },
        Case { "stressAnywhere", { "--stress", "--unit-test" }, { .unitTest = true, .stress = true } },
        Case { "previewWithItsPicture", { "--preview", png }, { .preview = true, .previewPath = png } },
        Case { "previewPictureIsTheLastArgument", { png, "--preview", "--v5-ui", "/tmp/b.png" },
            { .preview = true, .previewPath = "/tmp/b.png", .v5Ui = true } },
        Case { "previewWithoutAPicture", { "--preview" }, { .preview = true } },
        Case { "previewOfAPage", { "--preview", "Chat", png },
            { .preview = true, .previewPath = png, .previewPage = "Chat" } },
        Case { "previewEndingInAFlag", { "--preview", png, "--open-slack" }, { .preview = true, .openSlack = true } },
        Case { "testModesAnywhere", { "x", "--slack-test", "y", "--feature-test", "--dock-ui" },
            { .slackTest = true, .featureTest = true, .dockUi = true } },
        Case { "wmFirstTakesEveryWord", { "--wm", "focus", "--unit-test", "--", "left" },
            { .tilingWords = QStringList { "focus", "--unit-test", "--", "left" } } },
        Case { "wmAlone", { "--wm" }, { .tilingWords = QStringList {} } },
        Case { "wmLaterIsNoFlag", { "--unit-test", "--wm", "focus" }, { .unitTest = true } },
        Case { "unknownFlagsAreIgnored", { "--no-such-flag", "-x", "-platform", "offscreen", "--open-slack" },
            { .openSlack = true } },
        Case { "onlyWholeArguments", { "-preview", "--previews", "--unit", "unit-test" }, {} },
        Case { "flagsAfterADoubleDash", { "--", "--unit-test" }, { .unitTest = true } },
        Case { "laterFeatures", { "--widget-test", "--canvas-test", "--canvas-profile", "--tiling-ui" },
            { .tilingUi = true, .widgetTest = true, .canvasTest = true, .canvasProfile = true } }),
    [](const auto& info) { return std::string(info.param.name); });

// The answer must be the same from parsed options and from the raw argument list, wherever the
// flag stands among unknown ones.
TEST(LaunchOptions, TestModes)
{
    for (const char* flag : { "--preview", "--slack-test", "--feature-test", "--v5-ui", "--dock-ui" }) {
        EXPECT_TRUE(LaunchOptions::parse({ "Delvane", "--bogus", flag }).testMode()) << flag;
        EXPECT_TRUE(App::isTestMode({ "Delvane", flag, "--bogus" })) << flag;
    }
    // These are recognised flags, yet they don't make a test mode, not even "--unit-test".
    for (const char* flag : { "--unit-test", "--open-slack", "--tiling-ui", "--widget-test", "--canvas-test" })
        EXPECT_FALSE(App::isTestMode({ "Delvane", flag })) << flag;
    // A list without even the program's path must be accepted too.
    EXPECT_FALSE(App::isTestMode({}));
}

TEST(LaunchOptions, ThrowAwayRegistry)
{
    EXPECT_TRUE(Plugins::wantsScratch({ "Delvane", "--bogus", "--unit-test" }));
    EXPECT_TRUE(Plugins::wantsScratch({ "Delvane", "--tiling-ui", "x", "--preview" }));
    // "--wm" in first place takes "--unit-test" as one of its words, so the flag isn't set.
    EXPECT_FALSE(Plugins::wantsScratch({ "Delvane", "--wm", "--unit-test" }));
    // "--v5-ui" is a test mode but doesn't ask for the scratch registry: the two questions have
    // different answers.
    EXPECT_FALSE(Plugins::wantsScratch({ "Delvane", "--tiling-ui", "--v5-ui" }));
}

TEST(LaunchOptions, TheRunsOptionsAreThoseSetElseTheProcesssOwn)
{
    // Parsed from the real arguments instead of written out, because they depend on how the test
    // program was started.
    const LaunchOptions own = LaunchOptions::parse(QCoreApplication::arguments());
    EXPECT_EQ(launchOptions(), own);

    LaunchOptions set;
    set.openSlack = true;
    set.widgetTest = true;
    setLaunchOptions(set);
    EXPECT_EQ(launchOptions(), set);

    // Clears the override, which is shared by the whole process and would otherwise reach later
    // tests. The EXPECT checks above don't end the test, so this runs even after a mismatch.
    setLaunchOptions(std::nullopt);
    EXPECT_EQ(launchOptions(), own);
}

} // namespace
