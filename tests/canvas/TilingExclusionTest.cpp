// The tool hub's tiling session and canvas desktop, as the application makes them.
#include "tiling/SessionFixture.h"

#include "canvas/CanvasDesktop.h"
#include "tools/QuickTools.h"

namespace {

class CanvasAndTiling : public SessionFixture { };

// The tool hub's session and canvas, as the application makes them, keep out of
// each other's way.
TEST_F(CanvasAndTiling, TheyExcludeEachOther)
{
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

    tools.desktop->stop(true);
    ASSERT_FALSE(tools.desktop->running);
    tools.tiling->start();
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

} // namespace
