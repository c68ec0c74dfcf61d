#include "PanelFixture.h"

#include "panel/PanelKey.h"

namespace {

class FeaturePages : public PanelTest {
protected:
    void SetUp() override { TestRegistry::firstParty(); }
};

TEST_F(FeaturePages, UnknownPluginGivesAnEmptyPage)
{
    TestRegistry::activate(TestRegistry::plugin("unbekannt", { "etwas" }));
    m().go("etwas");
    EXPECT_TRUE(m().rows().isEmpty());
}

// The pages of features not built yet say so in one row, which does nothing when
// chosen; none shows the empty list's "Keine Einträge".
TEST_F(FeaturePages, PagesOfFeaturesNotBuiltYetSaySo)
{
    struct Case {
        const char* plugin;
        const char* command;
        const char* line;
    };
    const Case cases[] = {
        { "cleaner", "clean", "Die Tastatursperre ist in dieser Version von Delvane noch nicht eingebaut." },
        { "fans", "fan", "Der Lüfter-Boost ist in dieser Version von Delvane noch nicht eingebaut." },
    };
    for (const Case& c : cases) {
        TestRegistry::activate(TestRegistry::plugin(c.plugin, { c.command }));
        m().go(c.command);
        const QList<Row> rows = m().rows();
        ASSERT_EQ(rows.size(), 1) << c.plugin;
        EXPECT_EQ(rows[0].sub, QString::fromUtf8(c.line));
        EXPECT_FALSE(rows[0].run) << "nothing pretends to start";
        EXPECT_TRUE(m().key(PanelKey { PanelKey::Return, false, false }));
        EXPECT_EQ(m().route(), QString::fromUtf8(c.command));
    }
}

} // namespace
