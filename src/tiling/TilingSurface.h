#pragma once

#include "base/Clock.h"
#include "platform/Accessibility.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Panel;
class QMenu;
class TilingDesktop;
class TilingSession;

// The decorations of the tiling manager: a workspace bar per display and the
// glow around the focused window. It also pops up the menus of another
// application at the pointer, and presses the one chosen.
//
// Main thread. The panels are non-activating floating windows on every desktop:
// they never take the keyboard from the application the user works in.
class TilingSurface {
public:
    explicit TilingSurface(const TilingSession& owner);
    ~TilingSurface();
    TilingSurface(const TilingSurface&) = delete;
    TilingSurface& operator=(const TilingSurface&) = delete;

    // The bars of every display, as the session's workspaces stand now.
    void render(TilingSession& session);
    // The glow around `frame` (none hides it) for window `id`; it goes 0.85 s
    // after the last call that showed it.
    void highlight(const std::optional<QRectF>& frame, std::optional<qint64> id);
    void hideGlow() { highlight(std::nullopt, std::nullopt); }
    // Bars and glow go.
    void clear();

    // The bar panels (index = display), and the glow panel once it was shown.
    const std::vector<std::unique_ptr<Panel>>& bars() const { return bars_; }
    Panel* glow() const { return border_.get(); }

    static constexpr double glowSeconds = 0.85;
    static constexpr int maximumTabs = 5;
    static constexpr double barHeight = 32;

    // The windows of the focused tabbed column while the workspace uses the
    // columns layout, the first five; none otherwise.
    static QList<qint64> tabsOf(const TilingDesktop& desktop);
    // The bar's frame on a display's usable area (top-left coordinates): centred,
    // 3 to 35 points below the area's top, 429 points wide plus 27 per tab.
    static QRectF barFrame(const QRectF& area, int tabs);
    // The glow's frame around a window frame, both top-left coordinates.
    static QRectF glowFrame(const QRectF& window) { return window.adjusted(-2, -2, 2, 2); }
    // A top-left frame in the bottom-left coordinates of a primary screen of
    // that height: how a system with its origin at the bottom sees it.
    static QRectF bottomLeft(const QRectF& frame, double primaryHeight)
    {
        return QRectF(frame.x(), primaryHeight - frame.bottom(), frame.width(), frame.height());
    }

    // One menu of an application's menu bar, or one item of such a menu: its
    // title and the element that runs it. An entry with items is a submenu
    // that shows them; a separator only divides.
    struct MenuEntry {
        QString title;
        AXElement element;
        bool enabled = true;
        bool separator = false;
        std::vector<MenuEntry> items;
    };
    // A pop-up menu of the entries at `location` (global, top-left), also when
    // there are none; the one before goes. Choosing an entry without items
    // presses its element.
    void popUpMenu(const QList<MenuEntry>& entries, const QPointF& location);
    // The menu that popped up last; none before the first.
    QMenu* menu() const { return menu_.get(); }
    // Opens the menu of the other application.
    static void press(const AXElement& element);

private:
    // What one bar shows: a pass that changes none of it leaves the bar as it is.
    struct BarShows {
        QRectF frame;
        int index = 0;
        int layout = 0;
        QList<int> counts; // windows per workspace
        QList<qint64> tabs;
        std::optional<qint64> focus;
        QStringList tabLooks; // each tab's name and icon source
        bool operator==(const BarShows&) const = default;
    };
    Panel& barPanel(std::size_t index);
    const TilingSession& owner_;
    void hideGlowPanel();

    std::vector<std::unique_ptr<Panel>> bars_;
    std::vector<std::optional<BarShows>> barsShow_; // index = display, as last built
    QRectF glowShows_; // the glow's frame as last placed
    std::unique_ptr<Panel> border_;
    TimerHandle dismiss_;
    std::unique_ptr<QMenu> menu_;
};
