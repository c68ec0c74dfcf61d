#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

class DockSurface;
class ShelfStrip;
class QMenu;
class QMouseEvent;

// The position items of a slot's context menu ("Am linken Rand einrasten", …) and
// the right-button drag that moves the slot to any height at the nearer screen
// edge, into a side group or back into the dock; a right click without moving
// opens the menu. Made for one right press by the view pressed. Main thread only.
class FolderMove : public QObject {
    Q_OBJECT
public:
    FolderMove(ShelfStrip* strip, const QString& key);
    ~FolderMove() override;

    QPointer<ShelfStrip> strip;
    QString key;

    // Appends the position items, the hint "Rechts ziehen für freie Höhe" and a
    // separator. The menu's items call this object: keep it alive with the menu.
    void addOptions(QMenu* menu);
    // Tag 0 the left edge, 1 the right edge, 2 back into the dock.
    void selectPosition(int tag);
    // Runs the right-button gesture for the pressed `view`; on a plain click it
    // pops up `menu`. The gesture ends with the right button's release, Escape, or
    // when the pointer grab or the program's activation is lost (then nothing
    // changes). The object deletes itself when the gesture ended.
    void track(QMouseEvent* event, QWidget* view, QMenu* menu);
    // The gesture runs.
    bool tracking() const { return tracking_; }

    // Where a right drag released at a screen point puts the slot: back into the
    // dock (`dock`), into the group under it (`group`), at an edge (`anchor` with
    // its frame `spot`), or nowhere when the edge has no room.
    struct Target {
        bool overDock = false;
        bool overGroup = false;
        std::optional<QRectF> spot;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void move(const QPointF& point);
    void drop(const QPointF& point);
    // Ends the gesture; `keepMenu`: the menu pops up next and keeps this object.
    void end(bool keepMenu = false);
    Target target(const QPointF& point) const;

    bool tracking_ = false;
    bool started_ = false;
    bool wasBusy_ = false;
    QPointF start_;
    QPoint pressedAt_;
    double side_ = 0;
    QList<QRectF> avoid_;
    QPointer<QWidget> view_;
    QPointer<QMenu> menu_;
    DockSurface* ghost_ = nullptr;
};
