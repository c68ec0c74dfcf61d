#pragma once

#include "canvas/CanvasPlane.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The board of the card overview: every window is a card on a zoomable plane,
// with its application's icon, name, window title and thumbnail, a count box, a
// hint line and a zoom toolbar. It handles all input of the overview (clicks,
// double clicks and drags of cards, panning with the left or middle button, the
// wheel or Space-drag, zooming with Control-wheel, pinch, keys and the toolbar)
// and knows nothing about windows: what a card stands for, what opening, closing
// and reloading do and which thumbnails exist come from its owner.
//
// The board works in view coordinates with the origin at the bottom left and y
// growing upwards; its plane shows a plane point q at offset + scale × q there.
// Only the event handlers and the painting turn them into the widget's own
// (y downwards). Every camera or box change the board makes calls changed().
// Main thread only.
class CanvasBoard : public QWidget {
    Q_OBJECT
public:
    struct Card {
        QString name; // the application's
        QString title; // the window's; may be empty
        QImage icon; // the application's; null when it has none
    };
    struct Drag {
        QPointF point; // where the gesture began, view coordinates
        std::optional<int> card; // the card being moved; none while panning
        QPointF origin; // the card's plane origin or the camera offset at the start
    };

    explicit CanvasBoard(const QSizeF& size, QWidget* parent = nullptr);

    QHash<int, Card> cards;
    QHash<int, QImage> images; // thumbnails by card
    CanvasPlane plane;
    std::optional<int> selected;
    std::function<void(const QList<int>&)> visibleChanged; // the cards that should get thumbnails
    std::function<void(int)> open; // a card was chosen
    std::function<void()> close;
    std::function<void()> reload;
    QString message; // the hint line at the top
    std::optional<Drag> drag;
    bool space = false; // Space is held
    std::optional<QPointF> wheelPoint; // last point of a middle-button pan
    QImage backdrop; // made on the first paint, then only stretched

    static constexpr QSizeF cardSize { 336, 224 };
    // Below this scale cards are bare frames and get no thumbnails.
    static constexpr double pictureScale = 0.19;
    // The most cards that get thumbnails at a time.
    static constexpr int thumbnailLimit = 24;

    // The cards whose boxes intersect the plane under the view, ascending, the
    // selected one moved to the end: the drawing order, and backwards the hit order.
    QList<int> visible() const;
    // Redraws and tells visibleChanged the thumbnail candidates: the visible cards
    // nearest the view's centre first, at most 24, none below scale 0.19.
    void changed();
    // Zooms about a view point so that the plane point under it stays there.
    void zoom(double factor, const QPointF& about);
    // Centres every card in the view, inset 42 points left and right and 90 points
    // at top and bottom.
    void fit();

    // The view's size and centre, in points.
    QSizeF viewSize() const { return QSizeF(width(), height()); }
    QPointF viewCentre() const { return QPointF(width() / 2.0, height() / 2.0); }
    // The zoom toolbar, view coordinates.
    QRectF toolbar() const;
    // The text of the percentage button.
    QString zoomLabel() const;
    // A plane box in view coordinates.
    QRectF project(const QRectF& box) const;
    // Between view coordinates and the widget's own (y downwards).
    QPointF toView(const QPointF& widgetPoint) const { return QPointF(widgetPoint.x(), height() - widgetPoint.y()); }
    QRectF toWidget(const QRectF& viewRect) const
    {
        return QRectF(viewRect.x(), height() - viewRect.y() - viewRect.height(), viewRect.width(), viewRect.height());
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A left-button press at a view point; `clicks` is 2 for the second press of a
    // double click.
    void press(const QPointF& point, int clicks);
    void toolbarClick(const QPointF& point);
    void makeBackdrop();
};
