// An application tile's icon on a real strip: the artwork it shows lines up with
// the search field at every dock size.
#include "dock/DockPrefs.h"
#include "dock/PointerViews.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DockTileIconTest, TheVisibleArtworkSharesTheSearchFieldsEdges)
{
    TestEnv env;
    RunningApp app;
    app.pid = 700;
    app.name = QStringLiteral("Editor");
    app.bundleId = QStringLiteral("local.test.editor");
    app.bundlePath = QStringLiteral("/Applications/Editor.app");
    simWorkspace().addApp(app);
    DockPrefs::shelfSearchPinned.set(true);
    ShelfController shelf;
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    ASSERT_EQ(shelf.strips.size(), 1);
    for (const double size : { 32.0, 52.0, 77.0, 96.0 }) {
        SCOPED_TRACE(size);
        DockPrefs::shelfSize.set(size);
        ShelfStrip& strip = *shelf.strips.first();
        strip.populate();
        ASSERT_EQ(strip.tiles.size(), 1);
        auto* tile = qobject_cast<ShelfTile*>(strip.tiles.first().data());
        ASSERT_TRUE(tile && tile->icon && tile->icon->usesAppCanvas);
        // The artwork fills the icon canvas but for 3/32 of it on every side.
        const QRectF target = tile->icon->target();
        const double margin = target.height() * 3 / 32;
        const QRectF inTile = target.translated(tile->icon->pos()).adjusted(margin, margin, -margin, -margin);
        // The search field in the tile's coordinates (Qt's, y downwards).
        const double stripHeight = strip.panel->height();
        const QRectF search = strip.searchFrame;
        const double top = stripHeight - search.bottom() - tile->y();
        const double bottom = stripHeight - search.top() - tile->y();
        EXPECT_NEAR(inTile.top(), top, 0.5);
        EXPECT_NEAR(inTile.bottom(), bottom, 0.5);
    }
    shelf.stop();
}

} // namespace
