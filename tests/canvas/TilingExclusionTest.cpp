// The tool hub's tiling session and canvas desktop, as the application makes them.
#include "tiling/SessionFixture.h"

#include "canvas/CanvasDesktop.h"
#include "tools/QuickTools.h"

#include <QTest>

namespace {

// Runs the tiling session and the canvas tools of one QuickTools object side by side. The first
// test starts each while the other is active and expects a refusal with a message. The second
// opens the overview, double-clicks a window's card and checks whether the tiling manager or the
// application itself brings the window forward. The session goes live through its worker and the
// event queue, so both are drained in turns before anything is checked.
class CanvasAndTiling : public SessionFixture { };

// The tool hub's session and canvas, as the application makes them, keep out of
// each other's way.
TEST_F(CanvasAndTiling, TheyExcludeEachOther)
{
    // The canvas plug-in is entered as active before the tools are made and its desktop is
    // started.
    editRegistry([](Plugins::Tables& tables) {
        PluginInfo canvas;
        canvas.id = QStringLiteral("canvas");
        tables.active.insert(canvas.id, canvas);
    });
    app(501, "com.example.Editor");
    windows(501, 2);
    QuickTools tools;
    tools.desktop->start(std::nullopt, false);
    ASSERT_TRUE(tools.desktop->running);
    tools.tiling->start();
    EXPECT_FALSE(tools.tiling->busy());
    EXPECT_EQ(tools.tiling->message(), "Beende zuerst den Canvas-Desktop über /canvas.");

    // The canvas has to be fully stopped first, or the session would be refused again and the
    // other direction could not be tried.
    tools.desktop->stop(true);
    ASSERT_FALSE(tools.desktop->running);
    tools.tiling->start();
    // Going live takes several exchanges between worker and event queue. Six rounds are the upper
    // limit, and the assertion below reports a session that needs more.
    for (int i = 0; i < 6 && !tools.tiling->live(); ++i) {
        tools.tiling->worker().drain();
        drainEvents();
    }
    ASSERT_TRUE(tools.tiling->live());
    tools.desktop->start(std::nullopt, false);
    EXPECT_FALSE(tools.desktop->running);
    EXPECT_EQ(tools.desktop->message, "Beende zuerst die automatische Anordnung über /wm.");
    tools.tiling->stop(true);
}

// A card of a window the tiling manager lays out jumps there through the manager;
// the card of a floating one raises the window directly, and it stays floating.
TEST_F(CanvasAndTiling, AChosenCardJumpsThroughTheTilingManagerUnlessItsWindowFloats)
{
    editRegistry([](Plugins::Tables& tables) {
        PluginInfo canvas;
        canvas.id = QStringLiteral("canvas");
        tables.active.insert(canvas.id, canvas);
    });
    app(501, "com.example.Editor");
    const QList<SimWindow> made = windows(501, 3);
    QuickTools tools;
    tools.tiling->start();
    for (int i = 0; i < 6 && !tools.tiling->live(); ++i) {
        tools.tiling->worker().drain();
        drainEvents();
    }
    ASSERT_TRUE(tools.tiling->live());
    const qint64 floating = made[2].number;
    // Marked as floating once the session is live, so the window was laid out first and is then
    // let go.
    tools.tiling->free.insert(floating);
    // Reads the focus of the current space afresh on every call; a space that is not in the map
    // yields a default one.
    const auto focus = [&] { return tools.tiling->desk().spaces.value(tools.tiling->desk().index).focus; };
    // Were the focus there already, choosing the card would prove nothing.
    ASSERT_NE(focus(), std::optional<qint64>(made[1].number));

    CanvasController& overview = *tools.canvas;
    const auto choose = [&](qint64 number) {
        overview.open(false);
        ASSERT_TRUE(overview.board);
        // Entries have keys of their own, so the window is found by the id in its info. If none
        // matches, nothing is clicked, the board stays open and the check after the loop fails.
        for (auto it = overview.entries.cbegin(); it != overview.entries.cend(); ++it) {
            if (it->info.id != quint32(number))
                continue;
            CanvasBoard& board = *overview.board;
            // The box goes from the plane through the board's projection to widget coordinates,
            // where the click has to land.
            const QRectF card = board.toWidget(board.project(board.plane.boxes.value(it.key())));
            QTest::mouseDClick(&board, Qt::LeftButton, {}, card.center().toPoint());
            // The double-click closes the overview and its board, so the loop must end here.
            break;
        }
        EXPECT_FALSE(overview.board) << "the overview closed";
        tools.tiling->worker().drain();
        WindowInfo::access().drain();
        drainEvents();
    };
    choose(made[1].number);
    EXPECT_EQ(focus(), std::optional<qint64>(made[1].number)) << "the manager focused it";

    choose(floating);
    EXPECT_TRUE(tools.tiling->free.contains(floating)) << "not taken into the layout";
    // The manager's focus stays on the window chosen before: it had no part in this jump.
    EXPECT_EQ(focus(), std::optional<qint64>(made[1].number));
    EXPECT_EQ(simWorkspace().frontmost().value_or(RunningApp {}).pid, 501) << "its application activated";
    tools.tiling->stop(true);
}

} // namespace
