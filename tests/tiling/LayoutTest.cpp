// Frames of the three layouts and the layout area.
#include "Notation.h"

#include "tiling/TilingDesktop.h"

#include <gtest/gtest.h>

using notation::strip;

namespace {

const QRectF leftDisplay(-1440, 24, 1440, 840); // a display left of the main one
const QRectF wideArea(0, 0, 1440, 840);

TilingDesktop desktopWith(const QString& workspace, TilingDesktop::Layout layout = TilingDesktop::Layout::columns)
{
    TilingDesktop desk;
    desk.spaces[0] = strip(workspace);
    if (layout != TilingDesktop::Layout::columns)
        desk.modes[0] = layout;
    return desk;
}

} // namespace

TEST(LayoutArea, InsetByTheGapAndBelowTheBar)
{
    struct Case {
        QRectF usable;
        double gap;
        bool bar;
        QRectF expected;
    };
    const Case cases[] = {
        { { 0, 25, 1440, 875 }, 12, true, { 12, 73, 1416, 815 } },
        { { 0, 25, 1440, 875 }, 12, false, { 12, 37, 1416, 851 } },
        { { -1920, -200, 1920, 1080 }, 0, true, { -1920, -164, 1920, 1044 } },
        { { 0, 0, 60, 80 }, 36, true, { 36, 72, 0, 0 } }, // smaller than its margins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.usable));
        EXPECT_EQ(TilingDesktop::layoutArea(c.usable, c.gap, c.bar), c.expected);
    }
}

TEST(LayoutArea, GapComesFromTheSettingClamped)
{
    EXPECT_EQ(TilingDesktop::gapFrom(50), 36);
    EXPECT_EQ(TilingDesktop::gapFrom(-4), 0);
    EXPECT_EQ(TilingDesktop::gapFrom(20), 20);
    EXPECT_EQ(TilingDesktop::gapFrom(std::nullopt), 12);
}

TEST(ColumnsLayout, WidthPresetsAndFullWidth)
{
    struct Case {
        const char* strip;
        double width;
    };
    // Two halves or three thirds and their gaps fill 1440 exactly.
    for (const Case& c :
        { Case { "0* w0", 472 }, Case { "0*", 714 }, Case { "0* w2", 956 }, Case { "0* w0 f", 1440 } }) {
        SCOPED_TRACE(c.strip);
        const TilingFrames frames = desktopWith(c.strip).frames(wideArea, 12);
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0], QRectF(0, 0, c.width, 840));
    }
    const TilingFrames halves = desktopWith("0* | 1").frames(wideArea, 12);
    EXPECT_EQ(halves[1].right(), wideArea.right());
    const TilingFrames thirds = desktopWith("0* w0 | 1 w0 | 2 w0").frames(wideArea, 12);
    EXPECT_EQ(thirds[2].right(), wideArea.right());
}

TEST(ColumnsLayout, CycleSizeWalksThePresetsAndLeavesFullWidth)
{
    TilingDesktop desk = desktopWith("0* f");
    std::vector<double> widths;
    for (int i = 0; i < 3; ++i) {
        desk.act(u"cycle-size forward");
        widths.push_back(desk.frames(wideArea, 12)[0].width());
    }
    EXPECT_EQ(widths, std::vector<double>({ 956, 472, 714 }));
    EXPECT_FALSE(desk.strip().columns[0].full);
}

TEST(ColumnsLayout, TwoWindowsOfAColumnOnADisplayLeftOfTheMainOne)
{
    const TilingFrames frames = desktopWith("0* 1 | 2").frames(leftDisplay, 12);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], QRectF(-1440, 24, 714, 414)); // 24 to 438
    EXPECT_EQ(frames[1], QRectF(-1440, 450, 714, 414)); // the first one's bottom plus the gap
    EXPECT_EQ(frames[2], QRectF(-714, 24, 714, 840));
}

TEST(ColumnsLayout, ScrollCentresTheCurrentColumnWithinTheStrip)
{
    struct Case {
        const char* strip;
        std::vector<double> lefts; // of the columns' windows, in column order
    };
    const Case cases[] = {
        { "0* | 1 | 2 | 3", { 0, 726, 1452, 2178 } }, // the first column: no scroll before the start
        { "0 | 1 | 2* | 3", { -1089, -363, 363, 1089 } }, // centred
        { "0 | 1 | 2 | 3*", { -1452, -726, 0, 726 } }, // never past the end
        { "0 w0 | 1* w0", { 0, 484 } }, // narrower than the area: from its left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        const TilingFrames frames = desktopWith(c.strip).frames(wideArea, 12);
        ASSERT_EQ(frames.size(), qsizetype(c.lefts.size()));
        for (size_t i = 0; i < c.lefts.size(); ++i)
            EXPECT_EQ(frames[qint64(i)].left(), c.lefts[i]) << "column " << i;
    }
}

TEST(ColumnsLayout, CentringHalfAPointSnapsOutwards)
{
    // 1441 − 714 is odd: the centred column starts half a point in and is widened to whole points.
    const TilingFrames frames = desktopWith("0 | 1* | 2").frames(QRectF(0, 0, 1441, 840), 12);
    const QRectF middle = frames[1];
    EXPECT_EQ(middle.left(), std::floor(middle.left()));
    EXPECT_GE(middle.left(), 0);
    EXPECT_LE(middle.right(), 1441);
    EXPECT_FALSE(middle.intersects(frames[0]));
    EXPECT_FALSE(middle.intersects(frames[2]));
}

TEST(ColumnsLayout, TabbedColumnShowsOneWindowOverItsWholeHeight)
{
    const TilingFrames frames = desktopWith("0 1* 2 t l1 | 3").frames(leftDisplay, 12);
    EXPECT_EQ(frames.size(), 2);
    EXPECT_FALSE(frames.contains(0));
    EXPECT_FALSE(frames.contains(2));
    EXPECT_EQ(frames[1], QRectF(-1440, 24, 714, 840));

    // A last window that has left the column: the first one is shown.
    const TilingFrames stale = desktopWith("0 2 t l9 | 3*").frames(leftDisplay, 12);
    EXPECT_TRUE(stale.contains(0));
    EXPECT_FALSE(stale.contains(2));
}

TEST(ColumnsLayout, NinthsOfTheHeightDoNotGrowByRoundingErrors)
{
    // Every third window ends on a whole point (852 / 9 × 3 = 284), which floating
    // point only nearly reaches; such an edge must not be pushed a point further.
    const TilingFrames frames = desktopWith("0* 1 2 3 4 5 6 7 8").frames(leftDisplay, 12);
    ASSERT_EQ(frames.size(), 9);
    EXPECT_EQ(frames[2].bottom(), 24 + 284 - 12);
    EXPECT_EQ(frames[3].top(), 24 + 284);
    EXPECT_EQ(frames[5].bottom(), 24 + 568 - 12);
    EXPECT_EQ(frames[8].bottom(), leftDisplay.bottom());
    for (qint64 id = 0; id + 1 < 9; ++id)
        EXPECT_GE(frames[id + 1].top() - frames[id].bottom(), 11) << id;
}

TEST(RowsLayout, SharesOfTheHeight)
{
    const QRectF area(0, 0, 1000, 600);
    struct Case {
        const char* strip;
        double ratio;
        std::vector<QRectF> frames; // in window order
    };
    const Case cases[] = {
        { "0*", 0.5, { { 0, 0, 1000, 600 } } },
        { "0* | 1 | 2", 0.5, { { 0, 0, 1000, 192 }, { 0, 204, 1000, 192 }, { 0, 408, 1000, 192 } } },
        // The focused row takes 0.67 of the usable height, the others share the rest.
        { "0 | 1* | 2", 0.67, { { 0, 0, 1000, 95 }, { 0, 107, 1000, 386 }, { 0, 505, 1000, 95 } } },
        // Rows follow the windows column by column, whatever the columns were.
        { "0 1* | 2", 0.5, { { 0, 0, 1000, 192 }, { 0, 204, 1000, 192 }, { 0, 408, 1000, 192 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        TilingDesktop desk = desktopWith(c.strip, TilingDesktop::Layout::rows);
        desk.ratio = c.ratio;
        const TilingFrames frames = desk.frames(area, 12);
        ASSERT_EQ(frames.size(), qsizetype(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(frames[qint64(i)], c.frames[i]) << "window " << i;
    }
}

TEST(SplitLayout, EachWindowTakesAPartOfTheRest)
{
    const QRectF area(0, 0, 1200, 800);
    struct Case {
        const char* strip;
        bool rotated;
        double ratio;
        std::vector<QRectF> frames;
    };
    const Case cases[] = {
        { "0*", false, 0.5, { area } },
        // Left part, then the top of the rest, then what remains.
        { "0* | 1 | 2", false, 0.5, { { 0, 0, 594, 800 }, { 606, 0, 594, 394 }, { 606, 406, 594, 394 } } },
        // Rotated: only the first cut goes the other way.
        { "0* | 1 | 2", true, 0.5, { { 0, 0, 1200, 394 }, { 0, 406, 594, 394 }, { 606, 406, 594, 394 } } },
        { "0* | 1", false, 0.75, { { 0, 0, 891, 800 }, { 903, 0, 297, 800 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        TilingDesktop desk = desktopWith(c.strip, TilingDesktop::Layout::split);
        desk.rotated = c.rotated;
        desk.ratio = c.ratio;
        const TilingFrames frames = desk.frames(area, 12);
        ASSERT_EQ(frames.size(), qsizetype(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(frames[qint64(i)], c.frames[i]) << "window " << i;
    }
}

TEST(SplitLayout, ThreeWindowsOfALeftDisplayStayInsideAndApart)
{
    const TilingFrames frames = desktopWith("0 | 1* | 2", TilingDesktop::Layout::split).frames(leftDisplay, 12);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_LT(frames[0].left(), frames[1].left()); // the left part
    EXPECT_LT(frames[1].top(), frames[2].top()); // the top of the rest
    for (qint64 a = 0; a < 3; ++a) {
        EXPECT_TRUE(leftDisplay.contains(frames[a])) << a;
        for (qint64 b = a + 1; b < 3; ++b)
            EXPECT_FALSE(frames[a].intersects(frames[b])) << a << " " << b;
    }
}

// Many windows never end as slivers: once the spiral could not give the rest a
// usable part, they share what is left.
TEST(SplitLayout, ManyWindowsEachKeepAUsablePartInsideAndApart)
{
    struct Case {
        int windows;
        QRectF area;
        double width, height; // what every part keeps at least
    };
    const Case cases[] = {
        { 5, wideArea, 160, 100 },
        { 18, wideArea, 160, 100 },
        { 18, QRectF(0, 36, 1280, 976), 160, 100 },
        { 40, leftDisplay, 160, 100 },
        // More windows than parts of the smallest size fit: an even grid of the whole area.
        { 90, QRectF(0, 0, 800, 600), 60, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        QStringList columns;
        for (int i = 0; i < c.windows; ++i)
            columns << (i == 0 ? QStringLiteral("0*") : QString::number(i));
        const TilingFrames frames
            = desktopWith(columns.join(QStringLiteral(" | ")), TilingDesktop::Layout::split).frames(c.area, 12);
        ASSERT_EQ(frames.size(), c.windows);
        for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
            EXPECT_TRUE(c.area.contains(a.value())) << a.key();
            EXPECT_GE(a.value().width(), c.width) << a.key();
            EXPECT_GE(a.value().height(), c.height) << a.key();
            for (auto b = std::next(a); b != frames.cend(); ++b)
                EXPECT_FALSE(a.value().intersects(b.value())) << a.key() << " " << b.key();
        }
    }
    // The first windows still take their halves of the spiral.
    const TilingFrames frames = desktopWith(
        "0* | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17", TilingDesktop::Layout::split)
                                    .frames(wideArea, 12);
    EXPECT_EQ(frames[0], QRectF(0, 0, 714, 840));
}

TEST(FullScreen, CoversTheAreaAndTogglesBack)
{
    for (TilingDesktop::Layout layout : TilingDesktop::allLayouts) {
        SCOPED_TRACE(TilingDesktop::rawValue(layout).toStdString());
        TilingDesktop desk = desktopWith("0 1* | 2", layout);
        const TilingFrames before = desk.frames(leftDisplay, 12);
        desk.act(u"toggle-fullscreen");
        EXPECT_EQ(desk.fullscreen, 1);
        EXPECT_EQ(desk.frames(leftDisplay, 12), TilingFrames({ { 1, leftDisplay } }));
        desk.act(u"toggle-fullscreen");
        EXPECT_EQ(desk.frames(leftDisplay, 12), before);
    }
}

TEST(FullScreen, AWindowOfAnotherWorkspaceDoesNotCoverThisOne)
{
    TilingDesktop desk = desktopWith("0* | 1");
    desk.spaces[3] = strip("7*");
    desk.fullscreen = 7;
    EXPECT_EQ(desk.frames(wideArea, 12).size(), 2);
}

TEST(Frames, NothingToPlaceGivesNoFrames)
{
    struct Case {
        const char* name;
        const char* strip;
        QRectF area;
    };
    const Case cases[] = {
        { "empty workspace", "", wideArea },
        { "no display: empty area", "0* | 1", QRectF() },
        { "area smaller than nothing", "0* | 1", QRectF(0, 0, -10, 400) },
    };
    for (const Case& c : cases) {
        for (TilingDesktop::Layout layout : TilingDesktop::allLayouts) {
            SCOPED_TRACE(std::string(c.name) + " " + TilingDesktop::rawValue(layout).toStdString());
            TilingDesktop desk = desktopWith(c.strip, layout);
            desk.fullscreen = 0;
            EXPECT_TRUE(desk.frames(c.area, 12).isEmpty());
        }
    }
    // Windows but no focus (a value built by hand): the columns layout has no current column.
    EXPECT_TRUE(desktopWith("0 | 1").frames(wideArea, 12).isEmpty());
    // A workspace index that names no workspace.
    TilingDesktop lost = desktopWith("0*");
    lost.index = 12;
    EXPECT_TRUE(lost.frames(wideArea, 12).isEmpty());
}

TEST(Frames, AnEmptyColumnBuiltByHandIsSkipped)
{
    TilingDesktop desk = desktopWith("0* | 1");
    desk.spaces[0].columns.insert(1, TilingStrip::Column {});
    desk.spaces[0].columns[1].tabs = true;
    const TilingFrames frames = desk.frames(wideArea, 12);
    EXPECT_EQ(frames.size(), 2);
    for (const QRectF& frame : frames)
        EXPECT_TRUE(frame.isValid());
}

TEST(Frames, TinyAreaStillGivesPositiveFrames)
{
    for (TilingDesktop::Layout layout : TilingDesktop::allLayouts) {
        SCOPED_TRACE(TilingDesktop::rawValue(layout).toStdString());
        const TilingFrames frames = desktopWith("0* 1 2 | 3 w0 | 4", layout).frames(QRectF(5, 5, 20, 10), 36);
        EXPECT_FALSE(frames.isEmpty());
        for (const QRectF& frame : frames)
            EXPECT_TRUE(frame.width() >= 1 && frame.height() >= 1) << testing::PrintToString(frame);
    }
}
