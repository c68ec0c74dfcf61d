// What the dock tells the tiling manager: how much of a screen's bottom its strip
// takes, so tiled windows end above it.
#include "base/Steps.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "platform/Screens.h"
#include "tiling/TilingWindow.h"

namespace {
const Registration dockStrips([] {
    TilingDisplay::setDockStrip([](const ScreenInfo& screen) -> std::optional<QRectF> {
        // A dock that hides by itself leaves the whole usable area to the windows.
        if (DockPrefs::shelfHide.value())
            return std::nullopt;
        ShelfController* shelf = appShell().shelf();
        if (!shelf)
            return std::nullopt;
        for (const ShelfStrip* strip : shelf->strips)
            if (strip && strip->screen == screen.name && strip->panel)
                return QRectF(strip->panel->frameGeometry());
        return std::nullopt;
    });
});
} // namespace
