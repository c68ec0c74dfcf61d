#include "PanelFixture.h"

#include "panel/Seams.h"

#include <utility>

namespace {

// Takes a member's body away for as long as it lives, as a program built without
// the feature has none.
template <auto Member> class WithoutBody {
public:
    WithoutBody()
        : saved_(std::exchange(Seams::body<Member>(), {}))
    {
    }
    ~WithoutBody() { Seams::body<Member>() = std::move(saved_); }
    WithoutBody(const WithoutBody&) = delete;
    WithoutBody& operator=(const WithoutBody&) = delete;

private:
    Seams::BodyOf<Member> saved_;
};

class FeatureMembers : public PanelTest {
protected:
    void SetUp() override { TestRegistry::firstParty(); }
};

TEST_F(FeatureMembers, ReachTheBodyTheirFeatureProvides)
{
    m().profiles = { Record { "Claude", QString(), "claude0", "/home/.claude", std::nullopt } };
    EXPECT_EQ(m().defaultChatProfile().id, "claude0");
    EXPECT_EQ(Model::minutes("30 min wach"), 30);
    m().query = QString("2+3");
    ASSERT_EQ(m().calculatorPluginRows().size(), 1);
    EXPECT_EQ(m().calculatorPluginRows().first().title, "5");
}

// Without the feature the member does nothing, or answers its empty value.
TEST_F(FeatureMembers, WithoutTheirFeatureDoNothingAndAnswerNothing)
{
    {
        const WithoutBody<&Model::openThread> gone;
        m().route = QString("jobs");
        m().openThread(std::nullopt, "Hallo");
        EXPECT_EQ(m().route(), "jobs");
    }
    {
        const WithoutBody<&Model::defaultChatProfile> gone;
        EXPECT_TRUE(m().defaultChatProfile().id.isEmpty());
    }
    {
        const WithoutBody<&Model::minutes> gone;
        EXPECT_FALSE(Model::minutes("30 min wach"));
    }
    {
        const WithoutBody<&Model::calculatorPluginRows> gone;
        m().query = QString("2+3");
        EXPECT_TRUE(m().calculatorPluginRows().isEmpty());
    }
    // And they are back once the feature provides them again.
    m().route = QString();
    m().openThread(std::nullopt, "Hallo");
    EXPECT_EQ(m().route(), "Chat");
}

} // namespace
