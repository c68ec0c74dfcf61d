// The column, window and workspace commands of the workspace model.
#include "Notation.h"

#include "tiling/TilingDesktop.h"

#include <gtest/gtest.h>

using notation::strip;
using notation::text;
using Layout = TilingDesktop::Layout;

namespace {

struct Case {
    const char* before;
    const char* command;
    const char* after;
};

std::string describe(const Case& c)
{
    return std::string("\"") + c.before + "\" + \"" + c.command + "\"";
}

} // namespace

TEST(StripCommands, ChangeTheStripAsTheTableSays)
{
    const Case cases[] = {
        // Focus: no wrap between columns, wrap within one.
        { "0 1* | 2 w0 | 3", "focus left", "0 1* | 2 w0 | 3" },
        { "0 1* | 2 w0 | 3", "focus right", "0 1 | 2* w0 | 3" },
        { "0 | 1 2 t l2 | 3*", "focus left", "0 | 1 2* t | 3" }, // the tabbed column's shown window
        { "0 | 1 2 t l9 | 3*", "focus left", "0 | 1* 2 t | 3" }, // its last left: the first one
        { "0 1* 2", "focus down", "0 1 2*" },
        { "0 1 2*", "focus down", "0* 1 2" },
        { "0* 1 2", "focus up", "0 1 2*" },
        // Moving inside a column stops at its ends.
        { "0* 1 | 2", "move up", "0* 1 | 2" },
        { "0* 1 | 2", "move down", "1 0* | 2" },
        { "0* 1 | 2", "move-column right", "2 | 0* 1" },
        { "0* 1 | 2", "move-column left", "0* 1 | 2" },
        // Moving sideways joins the neighbour, or splits off at the strip's ends.
        { "0* 1 | 2", "move right", "1 | 2 0*" },
        { "0 | 1*", "move right", "0 | 1*" },
        { "0 | 1* 2", "move right", "0 | 2 | 1*" },
        { "0* 1 | 2", "move left", "0* | 1 | 2" },
        { "0 | 1* 2 w2", "move left", "0 1* | 2 w2" },
        { "0 w0 | 1*", "move left", "0 1* w0" },
        { "0* 1 | 2", "expel-window-from-column", "1 | 0* | 2" },
        { "0* | 2", "expel-window-from-column", "0* | 2" },
        // Sizes: one half → two thirds → one third → one half; full width flips.
        { "0 1*", "cycle-size forward", "0 1* w2" },
        { "0 1* w2", "cycle-size forward", "0 1* w0" },
        { "0 1* w0 f", "cycle-size forward", "0 1*" },
        { "0 1* | 2", "toggle-container-full-primary-span", "0 1* f | 2" },
        { "0 1* f | 2", "toggle-container-full-primary-span", "0 1* | 2" },
        // Matched exactly; nothing without a focus.
        { "0 1* | 2", "focus nowhere", "0 1* | 2" },
        { "0 1* | 2", "Focus left", "0 1* | 2" },
        { "0 1* | 2", "focus right ", "0 1* | 2" },
        { "0 1* | 2", "", "0 1* | 2" },
        { "0 1 | 2", "focus right", "0 1 | 2" },
        { "0 1 | 2", "move left", "0 1 | 2" },
    };
    for (const Case& c : cases) {
        TilingStrip s = strip(c.before);
        s.act(QString::fromUtf8(c.command));
        EXPECT_EQ(text(s), text(strip(c.after))) << describe(c);
    }
}

TEST(StripCommands, TabbingShowsTheFocusedWindow)
{
    TilingStrip s = strip("0 1* 2 l0 | 3");
    s.act(u"toggle-column-tabbed");
    EXPECT_EQ(text(s, true), "0 1* 2 t l1 | 3");
    s.act(u"focus down");
    EXPECT_EQ(text(s, true), "0 1 2* t l2 | 3");
    s.act(u"toggle-column-tabbed");
    EXPECT_EQ(text(s, true), "0 1 2* l2 | 3");
}

TEST(StripOperations, AddRemoveAndSelect)
{
    struct Operation {
        const char* before;
        char kind; // a(dd), r(emove), s(elect)
        qint64 id;
        const char* after;
    };
    const Operation cases[] = {
        { "0* | 1", 'a', 5, "0 | 5* | 1" }, // right of the current column
        { "", 'a', 5, "5*" },
        { "0 | 1", 'a', 5, "0 | 1 | 5*" }, // no current column: at the end
        { "0* | 1", 'a', 1, "0 | 1*" }, // already held: only selected
        { "0 | 1* | 2", 'r', 1, "0 | 2*" }, // the column now in its place
        { "0 | 1*", 'r', 1, "0*" }, // the last column went: the one before
        { "0 1* 2 l1", 'r', 1, "0* 2" }, // the column's last left with it: its first
        { "0 | 1* | 2 3 l3", 'r', 1, "0 | 2 3*" }, // the heir column's last focused window
        { "0* | 1", 'r', 1, "0*" },
        { "0*", 'r', 0, "" },
        { "0* | 1", 'r', 7, "0* | 1" },
        { "0* | 1", 's', 1, "0 | 1*" },
        { "0* | 1", 's', 7, "0* | 1" },
    };
    for (const Operation& c : cases) {
        TilingStrip s = strip(c.before);
        if (c.kind == 'a')
            s.add(c.id);
        else if (c.kind == 'r')
            s.remove(c.id);
        else
            s.select(c.id);
        EXPECT_EQ(text(s), text(strip(c.after))) << c.before << " " << c.kind << c.id;
    }
    // A new column: one window, half wide, not full, not tabbed, and focused.
    TilingStrip added;
    added.add(4);
    TilingStrip::Column expected;
    expected.ids = { 4 };
    expected.last = 4;
    EXPECT_EQ(added.columns, QList<TilingStrip::Column>({ expected }));
}

TEST(StripOperations, SampleStrip)
{
    EXPECT_EQ(text(TilingStrip::sample(), true), "0 1* | 2 w0 | 3");
    EXPECT_EQ(TilingStrip::sample().ids(), QList<qint64>({ 0, 1, 2, 3 }));
    EXPECT_EQ(TilingStrip::sample().current(), 0);
}

TEST(ListCommands, RowsAndSplitMoveAlongTheWindowList)
{
    const Case cases[] = {
        { "0* | 1 | 2", "focus up", "0 | 1 | 2*" }, // wraps
        { "0* | 1 | 2", "focus left", "0 | 1 | 2*" },
        { "0 | 1 | 2*", "focus down", "0* | 1 | 2" },
        { "0 1* | 2", "focus right", "0 1 | 2*" },
        // A move swaps two windows and leaves one plain column per window.
        { "0 1* w2 t | 2", "move right", "0 | 2 | 1*" },
        { "0 1* w2 t | 2", "move-column left", "1* | 0 | 2" },
        { "0* | 1", "move left", "0* | 1" },
        { "0 | 1*", "move down", "0 | 1*" },
        // Column commands have no meaning here.
        { "0* 1 | 2", "expel-window-from-column", "0* 1 | 2" },
        { "0* 1 | 2", "toggle-column-tabbed", "0* 1 | 2" },
        // Without a focus the strip's own commands get the word, and do nothing.
        { "0 | 1", "focus up", "0 | 1" },
    };
    for (Layout layout : { Layout::rows, Layout::split }) {
        for (const Case& c : cases) {
            TilingDesktop desk;
            desk.modes[0] = layout;
            desk.spaces[0] = strip(c.before);
            desk.act(QString::fromUtf8(c.command));
            EXPECT_EQ(text(desk.spaces[0]), text(strip(c.after)))
                << describe(c) << " in " << TilingDesktop::rawValue(layout).toStdString();
        }
    }
}

TEST(ListCommands, CycleSizeTurnsTheRatio)
{
    TilingDesktop desk;
    desk.spaces[0] = strip("0* | 1");
    desk.modes[0] = Layout::rows;
    for (double expected : { 0.67, 0.33, 0.5, 0.67 }) {
        desk.act(u"cycle-size forward");
        EXPECT_EQ(desk.ratio, expected);
    }
    EXPECT_EQ(text(desk.spaces[0]), "0* | 1");

    // In the columns layout the column's width changes instead.
    desk.modes.clear();
    desk.act(u"cycle-size forward");
    EXPECT_EQ(desk.ratio, 0.67);
    EXPECT_EQ(text(desk.spaces[0]), "0* w2 | 1");
}

TEST(ListCommands, FullWidthMeansFullScreenOutsideColumns)
{
    TilingDesktop desk;
    desk.spaces[0] = strip("0* | 1");
    desk.modes[0] = Layout::split;
    desk.act(u"toggle-container-full-primary-span");
    EXPECT_EQ(desk.fullscreen, 0);
    desk.act(u"toggle-container-full-primary-span");
    EXPECT_EQ(desk.fullscreen, std::nullopt);
    EXPECT_EQ(text(desk.spaces[0]), "0* | 1");
}

TEST(DesktopCommands, WorkspaceNumbers)
{
    struct WorkspaceCase {
        const char* command;
        int index;
        const char* first; // workspace 1
        const char* third; // workspace 3
        const char* tenth; // workspace 10
    };
    const WorkspaceCase cases[] = {
        { "switch-workspace 3", 2, "0 1*", "5*", "" },
        { "switch-workspace +3", 2, "0 1*", "5*", "" },
        { "switch-workspace  3", 2, "0 1*", "5*", "" },
        { "switch-workspace 11", 0, "0 1*", "5*", "" },
        { "switch-workspace 0", 0, "0 1*", "5*", "" },
        { "switch-workspace -3", 0, "0 1*", "5*", "" },
        { "switch-workspace 1", 0, "0 1*", "5*", "" },
        { "switch-workspace back-and-forth", 0, "0 1*", "5*", "" },
        { "switch-workspace 3x", 0, "0 1*", "5*", "" },
        { "switch-workspace ３", 0, "0 1*", "5*", "" },
        { "switch-workspace 99999999999999999999999", 0, "0 1*", "5*", "" },
        { "switch-workspace", 0, "0 1*", "5*", "" },
        { "move-to-workspace 3", 2, "0*", "5 | 1*", "" },
        { "move-to-workspace 10", 9, "0*", "5*", "1*" },
        { "move-to-workspace 1", 0, "0 1*", "5*", "" },
        { "move-to-workspace 12", 0, "0 1*", "5*", "" },
    };
    for (const WorkspaceCase& c : cases) {
        SCOPED_TRACE(c.command);
        TilingDesktop desk;
        desk.spaces[0] = strip("0 1*");
        desk.spaces[2] = strip("5*");
        desk.fullscreen = 1;
        desk.act(QString::fromUtf8(c.command));
        EXPECT_EQ(desk.index, c.index);
        EXPECT_EQ(text(desk.spaces[0]), text(strip(c.first)));
        EXPECT_EQ(text(desk.spaces[2]), text(strip(c.third)));
        EXPECT_EQ(text(desk.spaces[9]), text(strip(c.tenth)));
        EXPECT_EQ(desk.fullscreen, std::nullopt); // every such command clears it
        EXPECT_EQ(desk.lastSpace, 0); // the command language keeps that
    }
}

TEST(DesktopCommands, MoveFromAnEmptyWorkspaceStaysThere)
{
    TilingDesktop desk;
    desk.spaces[0] = strip("0*");
    desk.index = 1;
    desk.act(u"move-to-workspace 1");
    EXPECT_EQ(desk.index, 1);
    EXPECT_EQ(text(desk.spaces[0]), "0*");
}

TEST(DesktopCommands, LayoutWordsAreExact)
{
    struct LayoutCase {
        const char* command;
        std::optional<Layout> mode;
    };
    const LayoutCase cases[] = {
        { "set-workspace-layout rows", Layout::rows },
        { "set-workspace-layout dwindle", Layout::split },
        { "set-workspace-layout niri", Layout::columns },
        { "set-workspace-layout columns", std::nullopt },
        { "set-workspace-layout split", std::nullopt },
        { "set-workspace-layout Rows", std::nullopt },
        { "set-workspace-layout rows ", std::nullopt },
        { "set-workspace-layout  rows", std::nullopt },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.command);
        TilingDesktop desk;
        desk.index = 4;
        desk.act(QString::fromUtf8(c.command));
        EXPECT_EQ(desk.modes.contains(4) ? std::optional(desk.modes[4]) : std::nullopt, c.mode);
        EXPECT_EQ(desk.modes.size(), c.mode ? 1 : 0);
    }
}

TEST(DesktopCommands, LayoutNames)
{
    EXPECT_EQ(TilingDesktop::layoutNamed(u"niri"), Layout::columns);
    EXPECT_EQ(TilingDesktop::layoutNamed(u"rows"), Layout::rows);
    EXPECT_EQ(TilingDesktop::layoutNamed(u"dwindle"), Layout::split);
    for (const char* other : { "columns", "split", "Niri", "", " rows" })
        EXPECT_EQ(TilingDesktop::layoutNamed(QString::fromUtf8(other)), std::nullopt) << other;
    QStringList status;
    for (Layout layout : TilingDesktop::allLayouts)
        status << TilingDesktop::statusName(layout);
    EXPECT_EQ(status, QStringList({ "columns", "rows", "split" }));
}

TEST(DesktopOperations, RemoveAndActivateAcrossWorkspaces)
{
    TilingDesktop desk;
    desk.spaces[0] = strip("0*");
    desk.spaces[4] = strip("3 4*");
    desk.fullscreen = 0;
    EXPECT_EQ(desk.ids(), QList<qint64>({ 0, 3, 4 }));

    desk.activate(99);
    EXPECT_EQ(desk.index, 0);
    EXPECT_EQ(desk.fullscreen, 0);

    desk.activate(0); // the full-screen window itself keeps it
    EXPECT_EQ(desk.fullscreen, 0);

    desk.activate(3);
    EXPECT_EQ(desk.index, 4);
    EXPECT_EQ(text(desk.spaces[4]), "3* 4");
    EXPECT_EQ(desk.fullscreen, std::nullopt);

    desk.fullscreen = 3;
    desk.remove(3);
    EXPECT_EQ(desk.fullscreen, std::nullopt);
    EXPECT_EQ(text(desk.spaces[4]), "4*");
    EXPECT_EQ(desk.ids(), QList<qint64>({ 0, 4 }));
}

TEST(DesktopOperations, FreshDesktop)
{
    const TilingDesktop desk;
    EXPECT_EQ(desk.spaces.size(), 10);
    for (const TilingStrip& space : desk.spaces)
        EXPECT_TRUE(space.columns.isEmpty() && !space.focus);
    EXPECT_TRUE(desk.modes.isEmpty());
    EXPECT_EQ(desk.index, 0);
    EXPECT_EQ(desk.ratio, 0.5);
    EXPECT_FALSE(desk.rotated);
    EXPECT_EQ(desk.lastSpace, 0);
    EXPECT_EQ(desk.fullscreen, std::nullopt);
    EXPECT_EQ(desk.layout(), Layout::columns);
}

TEST(DesktopOperations, ValuesAreIndependentCopies)
{
    TilingDesktop desk;
    desk.spaces[0] = strip("0* 1");
    TilingDesktop copy = desk;
    copy.act(u"move down");
    EXPECT_EQ(text(desk.spaces[0]), "0* 1");
    EXPECT_EQ(text(copy.spaces[0]), "1 0*");
    EXPECT_NE(desk, copy);
}
