#pragma once

#include "agents/QuarnQuestions.h"
#include "base/Clock.h"
#include "dock/DockGroups.h"
#include "dock/DockNotice.h"
#include "dock/DockPreviews.h"
#include "dock/DockQuickAction.h"
#include "dock/FolderAnchor.h"
#include "dock/ShelfItem.h"
#include "dock/ShelfStrip.h"
#include "dock/ShelfStyle.h"

#include <QCache>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Card;
class DockLease;
class DockToolTile;
class DockTrash;
class DockPointerWatch;
class Model;
class SideFolder;

// The own dock: the one owner of its state (mode, strips, items, the open popup,
// notices, what it observes). The application creates it at launch and keeps it
// for the life of the process; what it holds while on is released by stop(), not
// by its end. Main thread only; changed() follows every change views show.
class ShelfController : public QuarnDock {
    Q_OBJECT
public:
    // `model`: the application's panel model, which the dock's questions and
    // search field follow; none in tests that need neither.
    explicit ShelfController(Model* model = nullptr);
    ~ShelfController() override;

    // The own dock is on. Set only by start(), cleared only by stop().
    bool active = false;
    // The message of the last failed mode change.
    QString warning;
    // A mode change was just made and is settling; mode requests wait.
    bool switching = false;
    // The tile size while the divider is dragged; wins over "shelfSize".
    std::optional<double> liveSize;
    // The dock on each screen in use, in screen order.
    QList<ShelfStrip*> strips;
    // The application slots in display order; written only by refresh(), emptied
    // by stop(). Tiles refer to an item by its index here.
    QList<ShelfItem> items;
    // Applications the user took out of the dock while they ran, with the
    // processes that ran then: hidden while they run with only those processes.
    // Kept in memory only.
    QMap<QString, QSet<qint32>> removed;
    // The open popup stack (a tool folder, the downloads, a widget's details),
    // the strip it opened on and its key (a folder's first tool id).
    QPointer<QWidget> stack;
    QPointer<ShelfStrip> stackStrip;
    std::optional<QString> stackKey;
    // The one widget expanded only for the moment.
    std::optional<QString> temporaryWidget;
    // Stores the keys of the widgets kept open ("dockExpanded"), at most the first 100.
    void setSavedWidgets(const QStringList& keys);
    static constexpr qsizetype savedWidgetLimit = 100;
    // The open window preview; none while none shows.
    std::optional<DockPreview> preview;
    // What shows the window previews; without it the dock opens none.
    std::shared_ptr<DockPreviews> previews;
    // While the dock is on: the pointer anywhere, and this program's clicks and keys.
    std::unique_ptr<DockPointerWatch> pointerWatch;
    // The notice shown at a tile now, and the toast card it came from.
    std::optional<DockNotice> liveNotice;
    QPointer<Card> noticeCard;
    std::unique_ptr<QuarnQuestions> questions;
    // A relayout for a changed question waits.
    bool questionLayoutPending = false;
    // The pending end of the notice.
    TimerHandle noticeTimeout;
    // The strip whose search field or widget the launcher panel belongs to.
    QPointer<ShelfStrip> widgetStrip;
    // The slot whose widget or popup the launcher panel was opened for.
    std::optional<QString> widgetKey;
    // The strip whose search field receives the launcher's input.
    QPointer<ShelfStrip> inputStrip;
    // The dock style in force, handed to start(); it stays after stop().
    std::optional<ShelfStyle> style;
    // What start() observes; stop() disconnects it.
    QList<QMetaObject::Connection> observers;
    // The one pending debounced refresh.
    TimerHandle queued;
    // Application icons by bundle path; at most 80 while the dock is on.
    QCache<QString, QIcon> appIcons;
    // The lease on the system Dock while the own dock is on; given back at quit.
    std::unique_ptr<DockLease> lease;
    Model* model = nullptr;
    // The Trash's count and watch, for the strips' trash buttons.
    std::unique_ptr<DockTrash> trash;

    // --- modes ---
    // "Delvane" while the own dock is on, else "Revozo" while the search bar is
    // pinned into the system Dock, else "Apple".
    QString mode() const;
    // Switches to the requested mode ("Delvane", "Revozo"; any other text counts
    // as "Apple"). A failure is reported in `warning` and changes as little as it
    // can; after a switch, requests are ignored for `settleSeconds`.
    void select(const QString& requested);
    static constexpr double settleSeconds = 2.8;

    // --- on and off ---
    // Turns the own dock on with the style: observes the applications and screens,
    // fills the items and builds the strips. Nothing when it is on already.
    virtual void start(const ShelfStyle& style);
    // Turns the own dock off and lets go of everything it held while on. Leaves
    // "shelfMode", the style and the lease alone.
    virtual void stop();
    // At launch: the own dock comes back when it was on at the last quit and can
    // take the system Dock's lease; true when it did.
    virtual bool resume();
    // Follows the "dock" plug-in: leaves the own dock when the plug-in is off.
    virtual void syncPlugin();
    // The stored look: "shelfLook", the segmented look when absent or unknown.
    DockLook look() const;
    // Stores a different look and rebuilds the strips; the same look changes nothing.
    void setLook(DockLook look);
    // Recreates the strips for the current screens.
    virtual void rebuild();
    // "Automatisch einklappen" of the dock's menus: inverts "shelfHide" and
    // recreates the strips.
    void toggleHide();
    // "Dock-Einstellungen …": the panel opens on the dock's settings.
    void openSettings();
    // Stops and drops the open window preview.
    virtual void closePreview();
    // Shows the window preview of the item above `anchor` (on the screen) for the
    // strip, in place of any other.
    void openPreview(const ShelfItem& item, const QRectF& anchor, ShelfStrip* strip, bool automatic);
    // The widgets follow a change of the temporary widget.
    virtual void transitionWidgets();
    // The slot keys whose widgets are open, by priority: the temporary widget
    // first, then "dockExpanded" without duplicates; none while widgets are off.
    QStringList expanded() const;
    // Opens or closes the widget of `key`: `permanent` pins or unpins it, else it
    // toggles the temporary widget. Without room on the strip its details open.
    void expand(const QString& key, ShelfStrip* strip, bool permanent);

    // --- the items ---
    // Builds the items anew from the running applications and the kept ones, and
    // brings the strips up to date: laid out anew when the slots changed (or
    // `forceLayout`), only their badges when just window counts did. Nothing
    // while the dock is off; while a tile is dragged it retries later.
    void refresh(bool forceLayout);
    // Keeps the item's application in the dock, or no longer.
    void pin(const ShelfItem& item);
    // Takes the application out of the dock; while it runs it stays hidden.
    void removePin(const ShelfItem& item);
    // Keeps the applications at these URLs and puts their slots into `keys` at
    // `index`; the result becomes the saved order. Only file URLs of existing
    // files count; without any nothing changes.
    void addPins(const QList<QUrl>& urls, qsizetype index, const QStringList& keys);
    // Stores the saved slot order, at most its first 200 keys.
    void setOrder(const QStringList& keys);
    static constexpr qsizetype orderLimit = 200;

    // --- launching ---
    // A click on the item's tile (`rect`, on the screen) of `strip`: launches it,
    // shows its windows, minimises or activates it.
    void click(const ShelfItem& item, const QRectF& rect, ShelfStrip* strip);
    // A new window of the item's application, or with `separate` a new instance.
    void openAgain(const ShelfItem& item, bool separate);
    // One refresh of the items 0.28 s after the first request; requests until
    // then join it. Nothing while the dock is off.
    void schedule();
    static constexpr double scheduleDelay = 0.28;
    // Refreshes now and once more 1.1 s later, for windows that appear late.
    void openedWindow();
    // The icon of the item's application, made once per bundle path.
    QIcon icon(const ShelfItem& item);

    // --- the search in the dock ---
    // Opens the search on the strip and shows the launcher above it.
    void begin(ShelfStrip* strip);
    // Mirrors the launcher's query and page into the input strip's field.
    virtual void updateQuery();
    // Ends the search in the dock: the field empties and, unless pinned open, folds.
    virtual void endSearch();
    // The launcher's input goes to a dock strip's field now.
    bool usesField() const;
    // The dock panel above which the launcher opens; none while no strip shows.
    QWidget* anchor() const;
    // Places the launcher panel above the strip, centred on its field (or on the
    // slot of `widgetKey`), inside the screen.
    void position(QWidget* panel, ShelfStrip* strip);
    // "shelfSearchPinned": the strips' search fields stay open.
    bool searchPinned() const;
    void setSearchPinned(bool pinned);
    // The placeholder of the dock's field on a page.
    static QString placeholder(const QString& route);
    // Closes the open stack, if any.
    virtual void closeStack();
    // Opens the stack of the newest downloads above `anchor` of the strip, or
    // closes it when it shows for that strip already.
    void openDownloads(ShelfStrip* strip, QWidget* anchor);
    // A quick action dropped on the dock: its tool becomes a single tool at the
    // end of the tools (out of its folder when it was in one).
    void prepareQuickAction(const QString& id);
    void updateQuestionLayout() override;
    // The Quarn client's view of the dock.
    bool dockOn() const override { return active; }
    void updateToolBadges() override;
    QuarnQuestions& quarnQuestions() override { return *questions; }
    // Offered every new toast card: while the dock is on and idle, a card with a
    // Slack room or a job id shows for a few seconds as a notice at the Slack or
    // chat tool, else at the tile of a running Slack, Codex or terminal.
    virtual void showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo);
    // Makes `notice` the live notice on every shown strip; it ends 4.4 s later.
    void presentNotice(const DockNotice& notice);
    // Ends the live notice (with an id, only that one): `immediate` rebuilds the
    // strips at once, else the slot closes animated, later while a strip is busy.
    virtual void endNotice(std::optional<QUuid> ifID, bool immediate);
    // Catches up on a question layout that had to wait for an idle dock.
    void finishQuestionLayout();
    // "Direkt antworten" on the question card of `key` on `strip`: opens the
    // session's conversation in the panel at that tile, or with
    // "quarnReplyExternal" brings it forward in Quarn. Takes copies: the card that
    // asks goes with the question while it answers.
    void answer(QuarnQuestion question, ShelfStrip* strip, QString key);

    // The tool of a tool id (an application path, "chat", "cmd:" and a route, a
    // built-in or first-party plug-in's id); none for an id that names no
    // available tool.
    static std::optional<ShortcutTool> tool(const QString& id);
    // Runs a tool clicked on `strip` (or none): opens an application; otherwise
    // opens its route in the panel at the tool's tile, or hides the panel when
    // that route shows already. Nothing for a tool that is no longer there.
    void launchTool(const ShortcutTool& tool, ShelfStrip* strip);
    // The tool tiles the strips draw, from the stored tool model: each group's
    // tools that exist, in order; one tool is a tile, more are a folder. Groups
    // without a tool, or with only an application, are left out.
    QList<QList<ShortcutTool>> shortcuts() const;
    // The one way the tool model changes: loads it, lets `change` edit it, carries
    // the edge place of a folder whose first tool changed over to the folder now
    // named after one of its members, stores it, closes the stack and rebuilds the
    // strips.
    void editTools(const std::function<void(DockGroups&)>& change);

    // --- folders ---
    // Puts the dragged `ids` into the folder of `target` (a tool id or an
    // application path under the drop): its applications become kept, the
    // dragged slot leaves the order and the target's slot becomes the folder's.
    void combine(const QStringList& ids, const QString& target, ShelfStrip* strip);
    // Takes `ids` out of their folder; their slots stand at slot index `index`
    // of the strip, or right after the folder when none is given.
    void extract(const QStringList& ids, ShelfStrip* strip, std::optional<qsizetype> index);
    // Opens the stack of a folder tile, or closes it when it is open already.
    void openTools(DockToolTile* tile);
    // What opens a folder's stack above `anchor` (on the screen) and answers its
    // view; set by the stacks. Without it no stack opens.
    static std::function<QWidget*(ShelfStrip*, const QString& key, const QRectF& anchor, const QList<ShortcutTool>&)>&
    folderStack();

    // Where slots stand at the screen edges, by slot key: "dockFolderAnchors", or
    // `testAnchors` while that is set (the settings then stay untouched). Writing
    // rebuilds nothing.
    QMap<QString, FolderAnchor> folderAnchors() const;
    void setFolderAnchors(const QMap<QString, FolderAnchor>& anchors);
    // Forgets the anchor of `key`; writes only when there was one.
    void forgetFolder(const QString& key);
    // Set in the self-check: the anchors live here instead of in the settings.
    std::optional<QMap<QString, FolderAnchor>> testAnchors;

    // --- side folders ---
    // Parts the side group under a screen point where a drop would go in; none,
    // or a point over no group, lets every folder rest. True over a group.
    bool indicateSide(const std::optional<QPointF>& point);
    // Gives `keys` one anchor (several keys become one new group), or with none
    // takes theirs away, and rebuilds the strips; an anchor the side has no room
    // for is rolled back with a toast.
    void placeSide(const QStringList& keys, const std::optional<FolderAnchor>& anchor);
    // Drops `keys` into the side group under a screen point, at the insertion
    // place; `prepare` first takes them from where they came from. False, with
    // nothing changed, when no group is there.
    bool moveToSide(const QStringList& keys, const QPointF& point, const std::function<void()>& prepare);
    // Closes the stack and populates every strip anew, while the dock is on.
    void repopulate();
    // The side folder of a slot on the first strip that has one; none otherwise.
    SideFolder* sideFolder(const QString& key) const;
    // Whether that folder shows its widget beside it.
    bool accessoryShown(const QString& key) const;

Q_SIGNALS:
    void changed();

private:
    void destroyStrips();
    // A switch was accepted: requests wait until it settled.
    void settle();
    // Ends a requested switch with a failure message.
    void fail(const QString& message);
    TimerHandle settling_;
};
