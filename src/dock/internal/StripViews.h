#pragma once

#include "dock/DockDropView.h"
#include "dock/PointerViews.h"
#include "dock/ShelfItem.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class DockGlassFace;
class QMenu;
class ShelfStrip;
class TargetRing;

// The content of a strip's panel: the glass islands behind the body that holds
// every other view.
class DockIslands : public QWidget {
    Q_OBJECT
public:
    explicit DockIslands(QWidget* parent = nullptr);

    QWidget* body = nullptr;
    QList<QPointer<DockGlassFace>> surfaces;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The tile of one application: its icon, and its window count at the top right
// when there are two windows or more.
class ShelfTile : public PointerView {
    Q_OBJECT
public:
    ShelfTile(ShelfStrip* strip, const ShelfItem& item, int index, const QRectF& frame, QWidget* parent);

    QPointer<ShelfStrip> strip;
    ShelfItem item;
    int index = 0;
    RetinaIcon* icon = nullptr;
    // Places the icon for the layout's icon size, centred in the tile.
    void fit(double iconSize);
    void badge();

    // Where the left button went down (window coordinates); none while no
    // press is under way. A press turns into a drag once the pointer has moved
    // more than dragThreshold from there.
    std::optional<QPointF> origin;
    bool dragging = false;
    static constexpr double dragThreshold = 5;

    // The menu of the right button, built anew each time; the caller owns it.
    QMenu* contextMenu();
    // Its entries.
    void openPinned();
    void openWindow();
    void openInstance();
    void windows();
    void pin();
    void quit();
    void reveal();
    // Marks the tile as the folder a dragged item would join.
    void showTarget(bool on);
    bool targeted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click (pressed and released inside) goes to the controller's click
    // rules, with Alt to the tile's widget; a press that moves further becomes
    // a drag; the right button opens the menu.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rightPress(QMouseEvent* event);
    QPointer<TargetRing> ring_;
    QString letter_;
    int shownCount_ = 0;
};

// The downloads or trash button of a strip: a slot like any other (it
// magnifies, can be dragged along the strip and into a segment), a click opens
// the downloads or the Trash, and its menu offers opening and the settings.
class DockUtilityButton : public QAbstractButton {
    Q_OBJECT
public:
    DockUtilityButton(ShelfStrip* strip, const QString& key, QWidget* parent);
    QPointer<ShelfStrip> strip;
    QString key;
    // Where the left button went down (window coordinates); none while no press is under way.
    std::optional<QPointF> origin;
    // The press has turned into a drag.
    bool dragging = false;
    static constexpr double dragThreshold = 5;

    // The trash's state: none while unknown.
    void showTrash(std::optional<int> count);
    bool full() const { return full_; }
    // The button's own action: the downloads stack, or the Trash.
    void openItem();
    // The dock's settings in the panel.
    void options();
    // The context menu's entries, in order (also for tests).
    QMenu* buildMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool full_ = false;
};

// The magnifying glass of the search field.
class SearchGlyph : public QWidget {
    Q_OBJECT
public:
    explicit SearchGlyph(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
