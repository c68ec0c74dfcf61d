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

} // namespace
