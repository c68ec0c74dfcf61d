#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

class CanvasDesktop;
class QMenu;

// The canvas's background, behind every application window: a soft colour field,
// the snapping grid as faint lines with dots at the crossings, and a marker for
// each window that shows only as an outline, with its application's name and,
// unless it is locked, a resize grip. It also takes the pointer there: dragging
// pans the plane, the wheel pans (zooms with ⌘), a pinch zooms, clicking a marker
// reveals its window, dragging a grip resizes its box, and a right click on a
// marker opens a small menu. Coordinates are the paper's own: global top-left
// ones less the top-left corner of the screen's usable area.
//
// The grid is one small tile image (at most 16 × 16 cells) drawn again only when
// its cell count or pixel density changes or the cell grows by more than a third
// or shrinks by more than a quarter, and otherwise stretched and repeated. Main
// thread only.
class CanvasPaper : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPaper(QWidget* parent = nullptr);

    // Set before render().
    QPointer<CanvasDesktop> owner;
    QPointF phase; // the grid origin in paper coordinates
    double scale = 1;
    qint64 gridStep = 32; // in plane points; 0: no grid
    QMap<qint64, QRectF> outlines; // in paper coordinates

    // Brings the grid tile and the markers up to date with the fields above.
    void render();

    // The window of the topmost marker at the point.
    std::optional<qint64> marker(const QPointF& point) const;
    // The grip's hit area of an outline; empty without one.
    QRectF grip(qint64 id) const;
    // The grip as drawn, and the name's line, in paper coordinates; empty when hidden.
    QRectF drawnGrip(qint64 id) const;
    QRectF nameLine(qint64 id) const;
    // The menu a right click on the marker opens.
    std::unique_ptr<QMenu> markerMenu(qint64 id);

    // The tile as last drawn: its cells per side (0: none), its side in points,
    // the cell size and density it was drawn for, and how often it was drawn.
    int tileCount = 0;
    double tileSide = 0;
    double lastStep = 0;
    double lastDensity = 0;
    int tileDraws = 0;
    QPointF tileOrigin; // where the repeated tiles start, at most one cell left and up
    QList<qint64> markers; // the outlined windows in stacking order, lowest first

    static constexpr double dragThreshold = 4;
    static constexpr double clickSlack = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Resizing {
        qint64 id = 0;
        QSizeF base; // the box's size at the press, plane points
        QPointF start;
        QRectF rect; // the outline at the press
    };
    void drawTile(double cell, int cells, double side, double density);
    QSizeF resized(const QPointF& p) const;
    void markerAction(qint64 id, int tag);
    void pointerShape(const QPointF& p);
    bool isLocked(qint64 id) const;

    std::optional<qint64> candidate_;
    std::optional<Resizing> resizing_;
    std::optional<QPointF> last_;
    QImage tile_;
    QImage field_;
};
