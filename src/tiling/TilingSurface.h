#pragma once

#include <QRectF>

#include <optional>

class TilingSession;

// The decorations of the tiling manager: a workspace bar per display and the
// glow around the focused window. Until they are drawn, the session's calls land
// here and show nothing.
class TilingSurface {
public:
    // The bars of every display, as the session's workspaces stand now.
    void render(const TilingSession& session);
    // The glow around `frame` (none hides it) for window `id`.
    void highlight(const std::optional<QRectF>& frame, std::optional<qint64> id);
    void hideGlow() { highlight(std::nullopt, std::nullopt); }
    // Bars and glow go.
    void clear();
};
