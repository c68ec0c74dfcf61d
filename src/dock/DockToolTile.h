#pragma once

#include "dock/DockLayout.h"
#include "dock/DockQuickAction.h"
#include "dock/PointerViews.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class DockGlassFace;
class FolderMove;
class QMouseEvent;
class QMenu;
class ShelfStrip;
class TargetRing;

// The geometry of a tool tile: its glass plate, the member icons of a folder
// and the activity dot at the plate's corner. Coordinates have their origin top
// left.
namespace DockToolGrid {

// The plate's side for an icon size: 0.8125 of it, at least 22, at most 2 less.
double plateSide(double icon);
// Where the first min(n, 9) member icons of a folder of n tools stand on a
// plate of side P: 2 columns below 5 tools, else 3; a single tool covers it.
QList<QRectF> members(int n, double plate);
// The dot's frame in the tile, reaching 2 past the plate's top right corner.
QRectF dot(const QRectF& plate, const QSizeF& tile);

} // namespace DockToolGrid

// What a tool tile's dot says: open approvals (orange) before unread Slack
// conversations (red) before a working agent (blue), and the tooltip with the
// tools' titles and each of them.
struct DockToolBadge {
    enum class Tone { none, orange, red, blue };
    Tone tone = Tone::none;
    QString tooltip;

    static DockToolBadge make(const QStringList& titles, int approvals, bool working, int unread);
    QColor colour() const;
};

// A strip's tile of one tool or a tool folder (more than one tool) on a glass
// plate. It launches its tool on a click and is dragged along the strip as a
// slot "tool:" plus its first tool's id.
class DockToolTile : public PointerView {
    Q_OBJECT
public:
    DockToolTile(
        ShelfStrip* strip, const QList<ShortcutTool>& tools, double x, const StripLayout& layout, QWidget* parent);

    QPointer<ShelfStrip> strip;
    QList<ShortcutTool> tools;
    QPointer<QWidget> dot;
    QPointer<DockGlassFace> plate;
    std::optional<QPointF> origin;
    bool dragging = false;

    QStringList ids() const;
    QString key() const;
    // The dot and the tooltip from the Quarn sessions and the Slack inbox.
    void updateBadge();
    void showBadge(const DockToolBadge& badge);

    // The menu of the right button, built anew each time; the caller owns it.
    // With `move`, its position items stand after the segment entries.
    QMenu* contextMenu(FolderMove* move = nullptr);
    // "Ordner auflösen": every tool gets a slot of its own after the folder.
    void split();
    // "Aus Dock entfernen".
    void unpin();
    // Marks the plate as the folder a dragged item would join.
    void showTarget(bool on);
    bool targeted() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rightPress(QMouseEvent* event);
    QPointer<TargetRing> ring_;
};
