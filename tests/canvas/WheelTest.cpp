// The middle-button pan, fed a whole gesture sequence.
#include "canvas/CanvasWheel.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

using Type = CanvasWheel::Event::Type;

// The rows run in order through one CanvasWheel, so each depends on the press that earlier rows
// left behind: removing or moving a row changes what the later ones mean.
TEST(CanvasWheel, PansReleasesAndGivesBackOrdinaryClicks)
{
    struct Step {
        Type type;
        QPointF at;
        int button;
        bool swallowed;
        // Movement since the previous event, not since the press: 45 - 20 = 25 on the first real
        // drag, then 555 - 45 = 510, then 551 - 555 = -4 on the release.
        QPointF pan;
        bool replayed;
    } steps[] = {
        { Type::down, { 21, 30 }, 3, false, {}, false }, // a side button
        { Type::down, { -20, 17 }, 2, false, {}, false }, // outside the bounds
        { Type::dragged, { 200, 70 }, 2, false, {}, false }, // no press
        { Type::down, { 20, 20 }, 2, true, {}, false },
        { Type::dragged, { 22, 21 }, 2, true, {}, false }, // within 4 points
        { Type::up, { 22, 21 }, 2, false, {}, true }, // an ordinary middle click
        { Type::down, { 20, 20 }, 2, true, {}, false },
        { Type::up, { 20, 20 }, 4, false, {}, false }, // a side button: the press stays
        { Type::dragged, { 45, 38 }, 2, true, { 25, 18 }, false },
        { Type::dragged, { 555, 412 }, 2, true, { 510, 374 }, false }, // beyond the bounds
        { Type::up, { 551, 410 }, 2, true, { -4, -2 }, false },
        { Type::up, { 40, 30 }, 2, false, {}, false }, // no press
    };
    CanvasWheel wheel;
    const QRectF bounds(0, 0, 500, 400);
    QList<CanvasWheel::Event> replayed;
    QPointF total;
    int index = 0;
    for (const Step& step : steps) {
        ++index;
        const CanvasWheel::Outcome outcome = wheel.handle({ step.type, step.at, step.button }, bounds);
        EXPECT_EQ(outcome.swallowed, step.swallowed) << "step " << index;
        EXPECT_EQ(outcome.pan, step.pan) << "step " << index;
        EXPECT_EQ(outcome.replay.has_value(), step.replayed) << "step " << index;
        if (outcome.replay)
            replayed.append(*outcome.replay);
        total += outcome.pan;
    }
    // The parts add up to release minus press, (551, 410) - (20, 20), so the 4 points of tolerance
    // are not lost once a drag has begun.
    EXPECT_EQ(total, QPointF(531, 390));
    ASSERT_EQ(replayed.size(), 1);
    // The replay carries the place of the press, not (22, 21) where the button came up.
    EXPECT_EQ(replayed[0], (CanvasWheel::Event { Type::down, { 20, 20 }, 2 }));

    // The button is still held when reset comes. Without the reset this drag would pan by (40, 43)
    // and be swallowed.
    wheel.handle({ Type::down, { 60, 78 }, 2 }, bounds);
    wheel.reset();
    const CanvasWheel::Outcome after = wheel.handle({ Type::dragged, { 100, 121 }, 2 }, bounds);
    EXPECT_FALSE(after.swallowed);
    EXPECT_EQ(after.pan, QPointF());
}

} // namespace
