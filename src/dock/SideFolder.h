#pragma once

#include "dock/DockGroups.h"
#include "dock/DockLayout.h"
#include "dock/DockQuickAction.h"
#include "dock/PointerViews.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DockSurface;
class DockToolTile;
class RetinaIcon;
class ShelfStrip;
class QMenu;
class QMimeData;

// One slot shown at a screen side: a square cell in a side panel, with the slot's
// icon or its tool tile. A click opens the slot, a drag takes it back into the dock,
// into another group or to another place at the edge, and it takes applications and
// quick actions dropped on it into its group. Main thread only.
class SideFolder : public PointerView {
    Q_OBJECT
public:
    SideFolder(ShelfStrip* strip, const QString& key, const QList<ShortcutTool>& tools, const StripLayout& layout,
        DockSurface* panel, QWidget* parent);
    ~SideFolder() override;

    QPointer<ShelfStrip> strip;
    QString key;
    QList<ShortcutTool> tools;
    StripLayout layout;
    QPointer<DockToolTile> group;
    QPointer<DockSurface> panel;
    QPointer<RetinaIcon> drawer;
    QPointer<DockSurface> accessory;
    // The shift while something dragged over the group parts it (−5, 0 or 5).
    double offset = 0;
    // Where the cell rests in its panel.
    QPoint rest;
    std::optional<QPointF> dragOrigin;
    bool dragging = false;
    Qt::DropAction dropOperation = Qt::IgnoreAction;
    bool inserting = false;

    // The folder's frame on the screen, without its parting shift.
    QRectF screenFrame() const;
    // The rest frame's middle on the screen.
    QPointF restMiddle() const;
    // Ends a drag of the folder at a screen point: into a side group, back into the
    // dock (with `separate` into a segment of its own), or to another place at the edge.
    void finishTransfer(const QPointF& point, bool separate);
    // The context menu's items of this folder (the position items first, then the
    // widget's).
    void fillMenu(QMenu* menu, QObject* keepAlive);
    // The whole side group of `segment` goes back into the dock.
    void restoreSegment(const QString& segment);
    // The tool folder becomes single tools in the dock.
    void split();
    // Shows the parting shift.
    void shift(double by, bool animated);
    // Opens the expanded widget's panel beside the folder (to its right on the
    // left half of the screen, else to its left); nothing when it is open or the
    // slot has no widget.
    void showAccessory();
    // Closes that panel.
    void closeAccessory();
    // What a drag entering the folder would do (`source`: the drag's source in this
    // program, none for another program's): copy for the downloads, move for the
    // Trash, link or copy into the group for applications and quick actions, else
    // nothing. Sets `dropOperation` and `inserting`.
    Qt::DropAction answer(const QMimeData* data, const QObject* source, Qt::DropActions offered);
    // The drop at a screen point; true when it was taken.
    bool take(const QPointF& point, const QMimeData* data, const QObject* source);
    // The local files a drag carries.
    static QStringList fileURLs(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void click(Qt::KeyboardModifiers modifiers);
};
