// Keep-awake: one power activity at a time, its end by the timer, the page and
// the start page's line.
#include "panel/PanelFixture.h"

#include "platform/sim/SimPower.h"
#include "tools/QuickTools.h"

namespace {

class KeepAwake : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("awake", { "wach" })); }
    QuickTools& hub() { return *m().features; }
};

TEST_F(KeepAwake, ASecondChoiceReplacesTheFirst)
{
    ASSERT_TRUE(hub().awake(15));
    env.clock().advance(60);
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(hub().awake(60));
    EXPECT_EQ(simPower().begun(), 2);
    ASSERT_EQ(simPower().held().size(), 1);
    EXPECT_EQ(simPower().held().first(), "Delvane · Wach halten");
    ASSERT_TRUE(hub().until);
    EXPECT_NEAR(double(before.secsTo(*hub().until)), 3600, 2);

    // The first choice's end passes without effect; the second one's ends it.
    env.clock().advance(15 * 60);
    EXPECT_EQ(simPower().held().size(), 1);
    int changes = 0;
    QObject::connect(&m(), &Model::changed, [&changes] { ++changes; });
    env.clock().advance(45 * 60);
    EXPECT_TRUE(simPower().held().isEmpty());
    EXPECT_FALSE(hub().until);
    EXPECT_FALSE(hub().activity);
    EXPECT_GE(changes, 1) << "an open page updates";
}

TEST_F(KeepAwake, ThePage)
{
    m().quickCommand("wach", "");
    QList<Row> rows = m().rows();
    EXPECT_EQ(titles(rows),
        (QStringList {
            "15 Minuten wach halten", "30 Minuten wach halten", "60 Minuten wach halten", "120 Minuten wach halten" }));
    EXPECT_EQ(rows[0].sub, "Bildschirm bleibt an · höherer Akkuverbrauch");
    m().query = QStringLiteral("fünfzehn");
    EXPECT_EQ(m().rows().size(), 4) << "the rows are not filtered";

    rows[1].run();
    rows = m().rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].icon, "stop.circle");
    EXPECT_EQ(rows[0].title, "Beenden");
    EXPECT_EQ(rows[0].sub, "Aktiv bis " + QLocale().toString(hub().until->time(), QLocale::ShortFormat));
    rows[0].run();
    EXPECT_EQ(m().rows().size(), 4);
    EXPECT_TRUE(simPower().held().isEmpty());
}

TEST_F(KeepAwake, SwitchingThePluginOffEndsItAtOnce)
{
    hub().awake(30);
    hub().reconcile();
    EXPECT_EQ(simPower().held().size(), 1);
    TestRegistry::deactivate("awake");
    hub().reconcile();
    EXPECT_TRUE(simPower().held().isEmpty());
    EXPECT_FALSE(hub().until);
}

TEST_F(KeepAwake, TheStartPageLineStartsItAndOpensThePage)
{
    m().query = QStringLiteral("45 m wach");
    const QList<Row> rows = *m().suggested();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, "Mac für 45 Minuten wach halten");
    rows[0].run();
    EXPECT_EQ(m().route(), "wach");
    EXPECT_EQ(simPower().held().size(), 1);

    TestRegistry::deactivate("awake");
    m().reset("", true, std::nullopt);
    m().query = QStringLiteral("30 min wach");
    EXPECT_FALSE(m().suggested());
}

// Where the desktop offers nothing that keeps it awake, the page says so instead
// of showing a keep-awake that holds nothing.
class NoPower : public Power {
public:
    quint64 beginActivity(const QString&) override { return 0; }
    void endActivity(quint64) override { }
};

TEST_F(KeepAwake, WithoutAPowerServiceThePageSaysSo)
{
    installPower(std::make_unique<NoPower>());
    m().quickCommand("wach", "");
    m().rows()[0].run();
    EXPECT_FALSE(hub().until);
    EXPECT_EQ(m().rows().size(), 4);
    EXPECT_TRUE(m().notice().startsWith("Wach halten nicht möglich"));
}

} // namespace
