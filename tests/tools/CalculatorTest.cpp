// The calculator: its grammar and limits, the result format, the page and the
// start page's line.
#include "panel/PanelFixture.h"

#include "platform/sim/SimPasteboard.h"
#include "tools/Calculation.h"

namespace {

TEST(Calculation, Values)
{
    struct Case {
        const char* input;
        const char* result; // nullptr: no result
    };
    const Case cases[] = {
        { "129 * (1 - 20%)", "103,2" },
        { "1 / 0", nullptr },
        { "0/0", nullptr },
        { "1,5 + 1,5", "3" },
        { "3 × 4", "12" },
        { "8 ÷ 2", "4" },
        { "5 − 3", "2" },
        { "1 000 + 1", nullptr },
        { "1\t000", nullptr },
        { "1000+1", "1001" },
        { "(1 + 2", nullptr },
        { "1 +", nullptr },
        { "-(2 + 3)", "-5" },
        { "--5", "5" },
        { "+4", "4" },
        { "5%", "0,05" },
        { "(50)%", "0,5" },
        { "100 + 10%", "100,1" },
        { "1/3", "0,3333333333333" },
        { "10^2", nullptr },
        { "42", "42" },
        { "2x3", nullptr },
        { "2(3)", nullptr },
        { "(1+2))", nullptr },
        { "1.2.3", nullptr },
        { ".5 + 1.", "1,5" },
        { "10 - 2 - 3", "5" },
        { "64 / 4 / 2", "8" },
        { "1e3", nullptr },
        { "100000000000000 * 100000", "1e+19" },
        { "", nullptr },
        { "   ", nullptr },
        { "٣ + ١", nullptr },
    };
    for (const Case& c : cases) {
        const auto result = Calculation::value(QString::fromUtf8(c.input));
        if (c.result)
            EXPECT_EQ(result, std::optional<QString>(QString::fromUtf8(c.result))) << c.input;
        else
            EXPECT_FALSE(result) << c.input << " gave " << result.value_or(QString()).toStdString();
    }
}

TEST(Calculation, TwoHundredBytes)
{
    // "1+1+…": 200 bytes is the limit, one more refuses a valid formula.
    QString formula = QStringLiteral("1");
    while (formula.size() < 199)
        formula += QStringLiteral("+1");
    ASSERT_EQ(formula.toUtf8().size(), 199);
    EXPECT_EQ(Calculation::value(formula + "0"), QStringLiteral("109"));
    EXPECT_FALSE(Calculation::value(formula + "+1"));
    // Bytes, not characters: "×" is two.
    QString wide = QStringLiteral("2");
    while (wide.toUtf8().size() < 197)
        wide += QStringLiteral("×1");
    EXPECT_TRUE(Calculation::value(wide));
    EXPECT_FALSE(Calculation::value(wide + QStringLiteral("×1")));
    // Deep nesting stays within the limit's bounds.
    EXPECT_EQ(Calculation::value(QString(100, u'-') + "7"), QStringLiteral("7"));
    EXPECT_EQ(Calculation::value(QString(99, u'(') + "7" + QString(99, u')')), QStringLiteral("7"));
}

TEST(Calculation, TheGrammarRulesFailWithTheirTexts)
{
    Calculation open(QStringLiteral("(1"));
    try {
        open.expr();
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Klammer fehlt");
    }
    Calculation missing(QStringLiteral("2*"));
    try {
        missing.expr();
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Zahl fehlt");
    }
    Calculation cleaned(QStringLiteral(" 1,5 × 2 ÷ 3 − 1 "));
    EXPECT_EQ(cleaned.formula, "1.5*2/3-1");
}

class CalculatorPage : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("calculator", { "rechner" })); }
};

TEST_F(CalculatorPage, ResultOrHint)
{
    m().quickCommand("rechner", "42");
    QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].icon, "equal.circle.fill");
    EXPECT_EQ(rows[0].title, "42");
    EXPECT_EQ(rows[0].tag, "↵");
    rows[0].run();
    EXPECT_EQ(simPasteboard().item().value("text/plain"), "42");
    EXPECT_EQ(m().notice(), "Kopiert");

    m().query = QStringLiteral("5 − 3");
    EXPECT_EQ(m().rows()[0].title, "2");

    m().query = QStringLiteral("2 +");
    rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, "Formel eingeben");
    EXPECT_EQ(rows[0].sub, "Beispiel mit Prozent · 129 * (1 - 20%)");
    serviceCalls.listen();
    rows[0].run();
    EXPECT_EQ(m().query(), "129 * (1 - 20%)");
    EXPECT_EQ(m().selected(), 0);
    EXPECT_EQ(serviceCalls.take(), QStringList { "ShelfController.updateQuery" });
    EXPECT_EQ(m().rows()[0].title, "103,2");
}

TEST_F(CalculatorPage, TheStartPageOffersOnlyFormulasWithAnOperator)
{
    for (const char* query : { "42", "5 − 3", "1 / 0" }) {
        m().query = QString::fromUtf8(query);
        EXPECT_FALSE(m().suggested()) << query;
    }
    m().query = QStringLiteral("(2)");
    ASSERT_TRUE(m().suggested());
    EXPECT_EQ(m().suggested()->first().title, "2");
}

TEST(KeepAwakeMinutes, TypedDurations)
{
    struct Case {
        const char* text;
        std::optional<int> minutes;
    };
    const Case cases[] = {
        { "30 min wach", 30 },
        { "5 m wach", 5 },
        { "90 Minuten Wach", 90 },
        { "  720   MIN  wach ", 720 },
        { "+15 min wach", 15 },
        { "721 min wach", std::nullopt },
        { "0 min wach", std::nullopt },
        { "-5 min wach", std::nullopt },
        { "30min wach", std::nullopt },
        { "wach 30", std::nullopt },
        { "30 sek wach", std::nullopt },
        { "30 min wach!", std::nullopt },
        { "3x min wach", std::nullopt },
        { "99999999999 min wach", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::minutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

} // namespace
