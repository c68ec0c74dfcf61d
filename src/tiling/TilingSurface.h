#pragma once

#include "platform/Accessibility.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class TilingSession;

// The decorations of the tiling manager: a workspace bar per display and the
// glow around the focused window. Until they are drawn, the session's calls land
// here and show nothing. It also pops up the menus of another application at
// the pointer, and presses the one chosen.
class TilingSurface {
public:
    TilingSurface();
    ~TilingSurface();
    TilingSurface(const TilingSurface&) = delete;
    TilingSurface& operator=(const TilingSurface&) = delete;

    // The bars of every display, as the session's workspaces stand now.
    void render(const TilingSession& session);
    // The glow around `frame` (none hides it) for window `id`.
    void highlight(const std::optional<QRectF>& frame, std::optional<qint64> id);
    void hideGlow() { highlight(std::nullopt, std::nullopt); }
    // Bars and glow go.
    void clear();

    // One menu of an application's menu bar: its title and the element that opens it.
    struct MenuEntry {
        QString title;
        AXElement element;
        bool operator==(const MenuEntry&) const = default;
    };
    // A pop-up menu of the entries at `location` (global, top-left), also when
    // there are none; the one before goes.
    void popUpMenu(const QList<MenuEntry>& entries, const QPointF& location);
    // The menu that popped up last; none before the first.
    QMenu* menu() const { return menu_.get(); }
    // Opens the menu of the other application.
    static void press(const AXElement& element);

private:
    std::unique_ptr<QMenu> menu_;
};
