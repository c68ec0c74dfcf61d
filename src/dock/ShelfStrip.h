#pragma once

#include "base/Clock.h"
#include "dock/DockLayout.h"
#include "dock/DockSections.h"
#include "dock/DockSegments.h"
#include "dock/WidgetSource.h"
#include "platform/Screens.h"

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DividerDrag;
class DockGlassFace;
class DockHover;
class DisplayFrames;
class DockIslands;
class DockReveal;
class DockSurface;
class DockToolTile;
class PointerView;
class ShelfController;
class ShelfDivider;
class ShelfSearch;
class ShelfTile;
class SideFolder;
struct ShortcutTool;
class TapView;
class QAbstractButton;
class QLabel;
class QMenu;
class QVariantAnimation;
struct WidgetPlan;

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
    QList<QPointer<DockToolTile>> toolTiles; // tool tiles and folders, in slot order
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
    // The containers of the widgets shown expanded, by slot key.
    std::map<QString, std::unique_ptr<DockReveal>> reveals;
    // What the strip's widgets share: shown or not, the slot of a pending question.
    std::unique_ptr<WidgetVisibility> widgetVisibility = std::make_unique<WidgetVisibility>();
    // The dictation's waveform in the search plate, while it shows.
    QPointer<QWidget> voiceWave;
    // The widgets' animation and what follows it.
    TimerHandle motion;
    std::function<void()> finishMotion;
    // The running widget animation, stepped at the display's rate.
    QPointer<QVariantAnimation> motionRun;
    std::unique_ptr<DisplayFrames> frames;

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
    // Plans the strip anew for its expanded widgets and its search (open while
    // `searchOpen` or pinned) and brings the views to it, rebuilt at once or
    // animated; the widened search gets its text field.
    virtual void animateWidgets(bool searchChange);
    // The widget plan for a tile size over the current slots.
    WidgetPlan widgetPlan(double size) const;
    // Lays the notice sender's portrait over the notice's tile, or with none takes
    // every portrait away.
    void setPortrait(const std::optional<DockNotice>& notice);
    // The widget source of a slot key on this strip; none without such a slot.
    std::optional<WidgetSource> source(const QString& key) const;
    void buildSearch(QWidget* container);
    void addEditor(QWidget* container);

    // --- the divider's resize ---
    // The pointer pressed the divider at this screen y (growing downward).
    void startResize(double y);
    bool resizing() const { return resize_ != nullptr; }
    void resizeTo(double y);
    // The button was released: the size reached is stored.
    void endResize();

    // --- dragging slots ---
    // The slot being dragged; an item dragged in from elsewhere is not a slot.
    std::optional<QString> dragKey;
    // The insertion index whose gap shows; none while no gap shows.
    std::optional<int> previewGap;
    // What the gap currently shifts each view by (absent: nothing).
    QMap<const QWidget*, double> hoverOffsets;
    // Starts a drag of a slot: its icon follows the pointer in a ghost window.
    void beginGhost(const QPixmap& image, const std::optional<QString>& key);
    // The ghost follows a point on the screen; nothing without a ghost.
    void moveGhost(const QPointF& point);
    // Ends the drag and everything it shows (ghost, gap, hold).
    void finishGhost();
    // Opens the gap at an insertion index; none closes it.
    void previewInsertion(std::optional<int> index);
    // The insertion index for an x of the panel.
    int insertion(double x) const;
    // Whether a point on the screen lies on the dock, with the room around it.
    bool inZone(const QPointF& point) const;
    // The screen x at which each slot begins.
    QMap<QString, double> positions() const;
    // With extra motion on, the moved views slide from their old places.
    void settle(const QMap<QString, double>& old);
    // Drops a dragged slot at an x of the panel; `separate`: into a segment of its own.
    void moveSlot(const QString& key, double x, bool separate);
    // Stores a new order (and the segment `key` now joins) and rebuilds every strip.
    void applyOrder(const QStringList& order, const std::optional<QString>& group, const std::optional<QString>& key,
        bool animated);

    // The drag of a tile is at this point on the screen: the ghost follows it and
    // the strip shows where a drop would land; with `grouping` (tools and
    // applications), a folder under the point it would join instead, unless
    // `separate` (Alt held) turns grouping off.
    void dragAt(const QPointF& point, const QStringList& ids, bool grouping, bool separate);

    // --- grouping ---
    // The tool id or application path whose tile's middle lies under a point on
    // the screen, the dragged `ids`' own tiles left out; none where a held
    // segment takes the drop instead.
    std::optional<QString> groupTarget(const QPointF& point, const QStringList& ids) const;
    // Marks the target under the point, or shows the gap where there is none.
    void indicateGroup(const QPointF& point, const QStringList& ids, bool separate);
    // The item marked as the grouping target; none removes the mark.
    void highlightTarget(const std::optional<QString>& key);
    std::optional<QString> highlightedGroup;
    // --- the Trash and drops on the utility buttons ---
    // Shows the Trash's count (none: not counted) on the trash button and its badge.
    void showTrash(std::optional<int> count);
    // Files dropped on a utility slot: to the Trash for "dock:trash", copied into
    // the downloads folder for "dock:downloads"; any other key does nothing.
    void dropFiles(const QStringList& paths, const QString& key);
    // What a file drag over a utility slot does: move for the Trash, copy for
    // the downloads, nothing elsewhere.
    static Qt::DropAction dropAction(const QString& key);
    // The utility button under a point of the panel: the downloads button first.
    std::optional<QString> utilityAt(const QPointF& point) const;

    // The slot where Quarn's questions show: the Quarn tool, else the Quarn
    // application's tile, else the folder that holds the Quarn tool.
    std::optional<QString> quarnSlot() const;
    // While questions are pending and no slot of `slots` shows Quarn: the Quarn
    // tool as a slot for the moment (`extraQuarnSlot`), before the utilities.
    void addQuarnSlot(QMap<QString, QList<ShortcutTool>>& toolsOf);

    // --- segments ---
    QList<DockSegments::Range> ranges() const;
    std::optional<QString> segment(double x, const std::optional<QString>& excluding) const;
    bool joinsHeldSegment(const QString& target, const QString& key) const;
    // Follows the ghost: starts, keeps or ends the hold beside the dock.
    void updateSegmentHold(const QPointF& point, bool overRail);
    // The first step of every drop of a slot; ends the ghost. True when the
    // hold beside the dock dealt with the drop.
    bool finishBottomDrag(const QPointF& point);
    void separate(const QString& key);
    void moveSegment(const QString& key, int offset, bool settle);
    // Appends the segment entries for a slot to its menu.
    void segmentMenu(QMenu* menu, const QString& key);
    DockSegmentHold* segmentHold() const { return hold_.get(); }
    QWidget* ghost() const;
    QWidget* holdWindow() const;

    // --- side folders ---
    // The folders this strip built, by slot key (members of a group share a panel).
    QMap<QString, QPointer<SideFolder>> sideFolders;
    // Brings the side panels up to date with the anchors of `slots` (display
    // order) and gives the keys shown at a side, which the dock leaves out. Only
    // the first screen's strip builds panels; panels that stay right are kept.
    QSet<QString> arrangeFolders(const QStringList& slots, const QList<QList<ShortcutTool>>& tools, double size);
    // Shows or closes the folders' widget accessories.
    void updateSideWidgets();
    // Puts `keys` at the screen edge nearest a screen point: a lone folder, or
    // several as one new group.
    void dockAtSide(const QStringList& keys, const QPointF& point);
    // Closes every side panel and accessory and forgets the folders.
    void closeSideFolders();

    DockSurface* dockPanel() const { return dock_.get(); }
    DockSurface* edgePanel() const { return edge_.get(); }
    DockIslands* islands() const;

private:
    void placeSearchContents();
    void cancelHold();

    std::unique_ptr<DockSurface> dock_;
    std::unique_ptr<DockSurface> edge_;
    std::unique_ptr<DividerDrag> resize_;
    std::unique_ptr<DockSurface> ghost_;
    std::unique_ptr<DockSegmentHold> hold_;
    std::unique_ptr<DockSurface> holdWindow_;
    QPixmap ghostImage_;
    QPointer<DockIslands> islands_;
    QPointer<QWidget> body_;
};
