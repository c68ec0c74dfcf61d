#pragma once

#include "base/Clock.h"
#include "dock/DockLayout.h"
#include "dock/DockSections.h"
#include "platform/Screens.h"

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DividerDrag;
class DockGlassFace;
class DockHover;
class DockIslands;
class DockSurface;
class PointerView;
class ShelfController;
class ShelfDivider;
class ShelfSearch;
class ShelfTile;
class TapView;
class QAbstractButton;
class QLabel;

// The own dock on one screen: a panel of the dock's level along the bottom edge
// with the controller's applications, the downloads and trash buttons, the
// divider and the search field on glass, and a thin edge panel that brings an
// auto-hiding dock back. Made by the controller for each screen in use; main
// thread only. A strip made without a controller (tests' stand-ins) shows nothing.
class ShelfStrip : public QObject {
    Q_OBJECT
public:
    ShelfStrip();
    // Creates the strip's panels and views for the screen and shows them.
    ShelfStrip(ShelfController* controller, const ScreenInfo& screen);
    ~ShelfStrip() override;

    QPointer<ShelfController> controller;
    QString screen; // the name of the screen it belongs to
    ScreenInfo screenInfo;
    QPointer<QWidget> panel;
    // The text field of the open search; none while the search is collapsed.
    QPointer<QLineEdit> field;
    // A tile drag that started on this strip is in progress.
    bool dragActive = false;
    // A resize, drag or notice animation runs on the strip: hover waits.
    bool busy = false;

    // The views of the last population (owned by the panel's view tree).
    QList<QPointer<QWidget>> tiles; // application tiles, in slot order
    QPointer<QAbstractButton> trashButton;
    QPointer<QLabel> trashBadge;
    QPointer<QAbstractButton> downloadsButton;
    QPointer<ShelfDivider> divider;
    QPointer<DockGlassFace> searchPlate;
    QPointer<QWidget> searchGlyph;
    QPointer<TapView> searchHit;
    QPointer<QWidget> searchPin;

    std::optional<StripLayout> layout;
    DockSections sections;
    QStringList slots;
    QList<double> slotEdges;
    double startX = 0;
    QRectF searchFrame; // in the strip's coordinates (origin lower left)
    QMap<QString, QRectF> widgetFrames;
    bool searchOpen = false;
    bool searchRight = false;
    bool extraQuarnSlot = false;

    // --- hover and auto-hide ---
    // The strip's hover highlight and lens.
    std::unique_ptr<DockHover> lens;
    // The pending window preview of the hovered tile.
    TimerHandle waiting;
    // The pending check after the pointer left a part of the dock.
    TimerHandle leaving;
    // The index of the hovered application tile.
    std::optional<int> hovered;
    // The slots whose widget shows expanded.
    QSet<QString> reveals;
    // The dictation's waveform shows on the strip.
    bool voiceWave = false;
    // The widgets' animation and what follows it.
    TimerHandle motion;
    std::function<void()> finishMotion;

    // The pointer came to an application tile: its window preview follows after
    // the style's hover time, while the pointer stays on it.
    void hover(ShelfTile* tile);
    // The pointer left a part of the dock: 0.26 s later the preview closes and an
    // auto-hiding strip hides, unless the pointer came back.
    virtual void exitSoon();
    // Where the pointer keeps an auto-hiding strip shown: its panel and its edge.
    QRectF bottomZone() const;
    void cancelMotion();
    // The tile's pointer actions: hover on entering, the leave check on leaving.
    void watchTile(ShelfTile* tile);
    // Builds the strip's slots and views anew from the controller's items.
    virtual void populate();
    // Gives each application tile the controller's item at its index and
    // refreshes its window-count badge, without building anything anew.
    virtual void updateTiles();
    // Takes the strip off the screen.
    virtual void destroy();

    // --- layout ---
    QRectF dockFrame(double width) const;
    double styleMargin() const;
    // Places the panel and every view for the widget widths and search width.
    void placeDock(const QMap<QString, double>& widths, double searchWidth);
    void layoutIslands();
    // The tile of a slot key, and every view of it.
    QWidget* tile(const QString& key) const;
    QList<QWidget*> parts(const QString& key) const;
    // Where pop-ups for a slot attach, on the screen; the search field's place
    // for an unknown key or none.
    QRectF anchorRect(const std::optional<QString>& key) const;
    // A rectangle of the strip's coordinates (origin lower left) in the panel's
    // widget coordinates (origin top left).
    QRectF toView(const QRectF& rect) const;

    // --- the search field ---
    // Plans the strip anew for its search (open while `searchOpen` or pinned) and
    // brings the views to it; the widened search gets its text field.
    virtual void animateWidgets(bool searchChange);
    void buildSearch(QWidget* container);
    void addEditor(QWidget* container);

    // --- the divider's resize ---
    // The pointer pressed the divider at this screen y (growing downward).
    void startResize(double y);
    bool resizing() const { return resize_ != nullptr; }
    void resizeTo(double y);
    // The button was released: the size reached is stored.
    void endResize();

    DockSurface* dockPanel() const { return dock_.get(); }
    DockSurface* edgePanel() const { return edge_.get(); }
    DockIslands* islands() const;

private:
    void placeSearchContents();

    std::unique_ptr<DockSurface> dock_;
    std::unique_ptr<DockSurface> edge_;
    std::unique_ptr<DividerDrag> resize_;
    QPointer<DockIslands> islands_;
    QPointer<QWidget> body_;
};
