// Tool tiles: the plate and the member grid of a folder, the activity dot with
// its colour and tooltip, the strip's Quarn slot, and a click on the chat tool
// on a real strip.
#include "dock/DockToolTile.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(DockToolGridTest, ThePlateAndTheFoldersGrid)
{
    EXPECT_EQ(DockToolGrid::plateSide(52), 42);
    EXPECT_EQ(DockToolGrid::plateSide(24), 22);
    EXPECT_EQ(DockToolGrid::plateSide(20), 18) << "never more than the icon less 2";

    struct Case {
        int tools;
        qsizetype icons;
        int columns;
        int rows;
    };
    const Case cases[] = { { 2, 2, 2, 1 }, { 4, 4, 2, 2 }, { 5, 5, 3, 2 }, { 9, 9, 3, 3 }, { 12, 9, 3, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tools);
        const QList<QRectF> frames = DockToolGrid::members(c.tools, 42);
        ASSERT_EQ(frames.size(), c.icons);
        QSet<int> xs, ys;
        for (const QRectF& f : frames) {
            xs.insert(qRound(f.x() * 100));
            ys.insert(qRound(f.y() * 100));
            EXPECT_TRUE(QRectF(0, 0, 42, 42).contains(f));
            EXPECT_NEAR(f.width(), 0.78 * 42 / c.columns - 2.4, 1e-9);
        }
        EXPECT_EQ(xs.size(), c.columns);
        EXPECT_EQ(ys.size(), c.rows);
        // The first icon is top left, 0.11 of the plate in from the left.
        EXPECT_NEAR(frames.first().x(), 0.11 * 42 + 1.2, 1e-9);
        EXPECT_LE(frames.first().y(), frames.last().y());
    }
    // The grid sits in the middle: 2 × 2 leaves as much room above as below.
    const QList<QRectF> four = DockToolGrid::members(4, 42);
    EXPECT_NEAR(four.first().top() - 1.2, 42 - (four.last().bottom() + 1.2), 1e-9);
    EXPECT_EQ(DockToolGrid::members(1, 42), QList<QRectF> { QRectF(0, 0, 42, 42) });

    // d = ceil(42 / 4) = 11, 2 past the plate's top right corner.
    EXPECT_EQ(DockToolGrid::dot(QRectF(6, 9, 42, 42), QSizeF(54, 60)), QRectF(39, 7, 11, 11));
    // Kept 1 inside the tile.
    EXPECT_EQ(DockToolGrid::dot(QRectF(12, 0, 42, 42), QSizeF(54, 42)), QRectF(42, 1, 11, 11));
}

TEST(DockToolGridTest, TheDotsColourAndTooltip)
{
    using Tone = DockToolBadge::Tone;
    struct Case {
        int approvals;
        bool working;
        int unread;
        Tone tone;
        QString tooltip;
    };
    const Case cases[] = {
        { 2, true, 3, Tone::orange, "Agenten · Slack · 2 Freigaben offen · Agent arbeitet · 3 ungelesen" },
        { 0, true, 3, Tone::red, "Agenten · Slack · Agent arbeitet · 3 ungelesen" },
        { 0, true, 0, Tone::blue, "Agenten · Slack · Agent arbeitet" },
        { 0, false, 0, Tone::none, "Agenten · Slack" },
    };
    for (const Case& c : cases) {
        const DockToolBadge badge = DockToolBadge::make({ "Agenten", "Slack" }, c.approvals, c.working, c.unread);
        EXPECT_EQ(badge.tone, c.tone) << c.tooltip.toStdString();
        EXPECT_EQ(badge.tooltip, c.tooltip);
    }
    EXPECT_EQ(DockToolBadge::make({ "A" }, 1, false, 0).colour(), QColor(255, 149, 0));
    EXPECT_EQ(DockToolBadge::make({ "A" }, 0, false, 1).colour(), QColor(255, 59, 48));
    EXPECT_EQ(DockToolBadge::make({ "A" }, 0, true, 0).colour(), QColor(0, 122, 255));
}

TEST(DockToolGridTest, TheQuarnSlotPrefersTheToolThenTheApplicationThenAFolder)
{
    TestEnv env;
    ShelfController shelf;
    ShelfItem quarn;
    quarn.url = QUrl::fromLocalFile("/Applications/Quarn.app");
    shelf.items = { quarn };
    ShelfStrip strip;
    strip.controller = &shelf;

    strip.slots = { "/Applications/Quarn.app", "tool:quarn" };
    EXPECT_EQ(strip.quarnSlot(), "tool:quarn");
    strip.slots = { "tool:chat", "/Applications/Quarn.app" };
    EXPECT_EQ(strip.quarnSlot(), "/Applications/Quarn.app");
    // Running but not a slot of this strip, and no tile holds the Quarn tool.
    strip.slots = { "tool:chat" };
    EXPECT_EQ(strip.quarnSlot(), std::nullopt);
}

// The chat tool on a real strip: a click opens the chat, a second click on the
// chat page that shows hides the panel again.
TEST(DockToolTileTest, ClickingTheChatToolOpensTheChatAndAgainHidesIt)
{
    TestEnv env;
    RecordingShell shell;
    setAppShell(&shell);
    Model model;
    ShelfController shelf(&model);
    DockPrefs::dockTools.set({ "chat" });
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    ASSERT_FALSE(shelf.strips.isEmpty());
    auto click = [&] {
        ASSERT_EQ(shelf.strips.first()->toolTiles.size(), 1);
        DockToolTile* tile = shelf.strips.first()->toolTiles.first();
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->toolTip(), "Chat");
        EXPECT_FALSE(tile->dot->isVisibleTo(tile)) << "no Quarn, no Slack: no dot";
        const QPointF at = QRectF(tile->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(tile, &press);
        // 5 points is still a click.
        QMouseEvent move(QEvent::MouseMove, at + QPointF(3, 4), tile->mapToGlobal(at + QPointF(3, 4)), Qt::NoButton,
            Qt::LeftButton, {});
        QApplication::sendEvent(tile, &move);
        EXPECT_FALSE(tile->dragging);
        QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(3, 4), tile->mapToGlobal(at + QPointF(3, 4)),
            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(tile, &release);
    };
    click();
    EXPECT_TRUE(shell.visible);
    EXPECT_EQ(model.route(), "Chat");
    EXPECT_EQ(shelf.widgetKey, "tool:chat");
    shell.calls.clear();
    click();
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    EXPECT_FALSE(shell.visible);
    shelf.stop();
    setAppShell(nullptr);
}

} // namespace
