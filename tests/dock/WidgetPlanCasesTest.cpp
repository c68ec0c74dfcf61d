// The width plan's share of room among widgets and a pending question.
#include "dock/WidgetPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(WidgetPlanCasesTest, ThreeWidgetsInThreeHundredPointsGetTwoOfAtMostHalf)
{
    const QStringList slots { "/A.app", "/B.app", "/C.app" };
    const WidgetPlan plan
        = WidgetPlan::make(slots, { "/C.app", "/A.app", "/B.app" }, 514, 52, 2, std::nullopt, true, 0);
    ASSERT_EQ(514 - plan.layout.width, 300);
    // Cards of 155 lowered to the share of 150; the first two by priority.
    EXPECT_EQ(plan.widths, (QMap<QString, double> { { "/C.app", 150 }, { "/A.app", 150 } }));
}

TEST(WidgetPlanCasesTest, AQuestionTakesTheRoomFirst)
{
    const QStringList slots { "tool:quarn", "/A.app", "/B.app" };
    const QStringList expanded { "tool:quarn", "/A.app" };
    struct Case {
        double space;
        QMap<QString, double> widths;
    };
    const Case cases[] = {
        { 414, { { "tool:quarn", 200 } } }, // 200 free: the question, and no room for a widget
        { 314, {} }, // 100 free: too little for the question, nothing for the widget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const WidgetPlan plan = WidgetPlan::make(slots, expanded, c.space, 52, 2, QString("tool:quarn"), true, 0);
        EXPECT_EQ(c.space - plan.layout.width, c.widths.isEmpty() ? 100 : 200);
        EXPECT_EQ(plan.widths, c.widths);
    }
    // A question whose slot the caller did not put first among the widgets gets none.
    const WidgetPlan plan = WidgetPlan::make(slots, { "/A.app" }, 414, 52, 2, QString("tool:quarn"), true, 0);
    EXPECT_FALSE(plan.widths.contains("tool:quarn"));
}

TEST(WidgetPlanCasesTest, EachKindItsOwnWidth)
{
    const QStringList slots { "/A.app", "/System/Clock.app", "tool:quarn", "tool:chat", "/opt/Quarn.app",
        "dock:trash" };
    const WidgetPlan plan = WidgetPlan::make(slots.mid(0, 5), slots, 3000, 52, 2, std::nullopt, true, 1);
    EXPECT_EQ(plan.layout.icon, 52);
    EXPECT_EQ(plan.widths,
        (QMap<QString, double> { { "/A.app", 161 }, { "/System/Clock.app", 106 }, { "tool:quarn", 175 },
            { "tool:chat", 175 }, { "/opt/Quarn.app", 175 } }))
        << "a utility button is no widget";
    EXPECT_EQ(plan.extra(), 161 + 106 + 3 * 175);
}

} // namespace
