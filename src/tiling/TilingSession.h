#pragma once

#include "base/Clock.h"
#include "base/Published.h"
#include "platform/HotKeys.h"
#include "tiling/TilingCommand.h"
#include "tiling/TilingDesktop.h"
#include "tiling/TilingIPC.h"
#include "tiling/TilingSurface.h"
#include "tiling/TilingWindow.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AXObserver;
class EventMonitor;
class Model;
class SerialQueue;
class TilingRescue;
struct ScrollEvent;

// The tiling window manager: it takes over the standard windows of the other
// applications on the current desktop, keeps them in one workspace model per
// display, moves them there on its worker queue, parks (minimises) those that
// have no place in the visible layout, follows the user's focus and, when it
// stops, gives every window back the frame it had.
//
// Main thread, except for the worker's work items. Every frame is in global
// top-left coordinates. changed() carries the change of every published field
// and the notices after a refused start, an empty first scan, a stop and every
// placement pass.
class TilingSession : public QObject {
    Q_OBJECT
public:
    TilingSession();
    ~TilingSession() override;

    Published<bool, TilingSession> live { this, false }; // windows are managed
    Published<QString, TilingSession> message { this, QString() }; // status or failure for the page
    Published<bool, TilingSession> busy { this, false }; // started, first scan not done

    QMap<qint64, std::shared_ptr<TilingWindow>> windows; // every managed window
    QList<TilingDisplay> displays; // as of the start or the last display change
    QList<TilingDesktop> layouts; // one per display
    int screen = 0; // the display that commands act on
    QMap<int, QList<qint64>> scratch; // scratchpads 1 to 10, in order of assignment
    QSet<int> shown; // scratchpads whose windows show
    QSet<qint64> free; // floating: managed, never placed or parked by the layout
    std::optional<qint64> previous; // the focus before the last change of selection
    QUuid epoch; // renewed at every start and stop
    QUuid focusTicket; // renewed at every placement pass and stop
    std::map<quint32, std::pair<HotKeyRef, QString>> bindings; // the registered hot keys
    QStringList missed; // commands whose hot key was taken
    TilingIPC ipc; // the local command port, open while live and "tilingCLI" is on
    TilingSurface surface { *this };
    // The swipe being added up.
    double scrollSign = 0;
    double scrollSum = 0;
    double scrollAt = -std::numeric_limits<double>::infinity();
    // No focus-follow pass runs before this time (monotonic seconds).
    double pauseUntil = -std::numeric_limits<double>::infinity();
    // The workspace and screen notifications while live.
    std::vector<QMetaObject::Connection> observers;
    // One observer per application that owns a managed window.
    std::map<qint32, std::unique_ptr<AXObserver>> axObservers;
    // The Option-swipe monitor.
    std::unique_ptr<EventMonitor> gesture;
    TimerHandle afterEvent; // the scheduled focus-follow pass
    TimerHandle scheduledScan;
    // The queued placement pass; set, it is dropped unless it has begun.
    std::shared_ptr<std::atomic<bool>> pending;
    // The panel model: the page the hot keys may step through, and what the
    // panel commands (overview, settings, start page) open. Set by the page and
    // the hot keys of the model that shows it; none in a session of its own.
    Model* model = nullptr;

    // The default global hot keys: id = index + 1 under the signature "DVWM".
    static const QList<TilingKey>& keys() { return TilingCommand::keys(); }

    // Starts tiling when the "tiling" plug-in is on; the first scan finishes it.
    void start();
    // Ends tiling and gives every managed window its frame back; with `wait` the
    // windows are back (or about 10 s have passed) when it returns.
    virtual void stop(bool wait);
    // A pressed "DVWM" hot key.
    virtual void key(quint32 id);
    // Carries out one command string of the command table (and a few more that
    // the table's commands take apart: any workspace or scratchpad number). Does
    // nothing unless live with the "tiling" plug-in on; what does not apply
    // changes nothing but the full-screen window, and places the windows.
    virtual void perform(const QString& command);

    // The workspace model of the current display (a fresh one when there is none);
    // setDesk stores it back, and drops it when there is no current display.
    TilingDesktop desk() const;
    void setDesk(const TilingDesktop& desktop);
    // Makes a tiled window the focus, its workspace the current one of its display
    // and that display the current one. Floating and scratchpad windows: nothing.
    void select(qint64 id);
    // "tilingRoutes": bundle identifier → workspace number; anything but a
    // dictionary of whole numbers is no routing at all.
    static QMap<QString, int> routes();
    // The gap between tiles, from "tilingGap".
    double gap() const;
    // Where the windows of that display go: its usable area inset by the gap and
    // below the workspace bar while it shows.
    QRectF layoutArea(int index) const;

    // Looks for new windows and takes them over; `initial` only for start's scan.
    void scan(bool initial);
    // A scan 0.35 s from now; repeated requests make one.
    void scanSoon();
    // Forgets a window that closed or whose application ended; moves nothing.
    void remove(qint64 id);
    // Makes a managed window float and gives it its original frame.
    void detach(qint64 id);

    // One placement pass: every window of a visible workspace or a shown
    // scratchpad gets its frame on the worker, the others are parked; `raise`
    // focuses the focused window afterwards, `force` sets every frame again and
    // never slides. `command`: the pass of a command the user gave, whose raise
    // yields to a window the user brings forward while the pass runs.
    void apply(bool raise, bool force, bool command = false);
    // A focus-follow pass soon, not before 0.35 s after the last placement began.
    void followSoon();
    // Brings a managed window forward in the layout and focuses it; `summon`
    // fetches it into the current workspace.
    void jump(qint64 id, bool summon);

    // Observes a window taken over (and, the first time, its application).
    void watch(const TilingWindow& window);
    // The workspace and screen notifications, while live.
    void listen();
    // The Option-swipe monitor, while live and "tilingSwipe" is on.
    void gestures();
    // One scroll event of the monitor.
    void scrolled(const ScrollEvent& event);
    // The hot keys, while live and "tilingKeysOff" is off: first every one
    // registered goes; combinations that another program holds end in `missed`
    // and one toast.
    void registerKeys();

    // The command port: closed, then opened again while live and "tilingCLI" is
    // on. A port that cannot be opened leaves the session running and says so
    // in `message`.
    void configureIPC();
    // "screen=1 workspace=2 windows=3 layout=columns": the current display and
    // workspace, its windows (hidden tabs too) and its layout.
    QString statusLine() const;

    // The row text of "toggle-quake-terminal": the desktop's terminal by name.
    static QString terminalTitle();

    // The menus of the window's application at the pointer.
    void showMenu(const TilingWindow& window);
    // What a window card carries on a drag: the epoch (upper-case) and the number.
    QString dragPayload(qint64 id) const;
    // A window card dropped onto a window (`on`) or a workspace number (`space`,
    // 0 to 9, of the current display); false when refused: another epoch, not a
    // managed window, onto itself, or no such target.
    bool drop(const QString& payload, std::optional<qint64> on, std::optional<int> space);

    // The queue of every window move, resize, park and restore.
    SerialQueue& worker();
    // Gives back the windows a run that ended without restoring them left behind
    // (a crash, a kill). Once per process, and at every start before it looks for
    // windows.
    void recover();
    // Whether the canvas desktop runs (the canvas tells; tiling never starts then).
    void setCanvasRunning(std::function<bool()> running) { canvasRunning_ = std::move(running); }
    // Whether the keyboard is locked for cleaning (hot keys are ignored then).
    void setKeyboardLocked(std::function<bool()> locked) { keyboardLocked_ = std::move(locked); }
    // Where the frames are kept while tiling runs.
    TilingRescue& rescue() { return *rescue_; }

    void announce() { Q_EMIT changed(); }

    // How long stop(wait: true) waits for the worker at most, in seconds.
    double stopBound = 10;

Q_SIGNALS:
    void changed();

private:
    // How a command ends: as it is, or with the finishing steps (forced: every
    // frame is set again).
    enum class Ending { done, finish, forced };
    bool panelCommand(const QString& command, TilingEffect effect);
    Ending interpret(const QString& command, TilingEffect effect, std::optional<qint64> focus);
    Ending scratchpad(const QString& command, int number, std::optional<qint64> focus);
    std::optional<Ending> moveColumnToWorkspace(qint64 number);
    Ending moveToMonitor(const QString& direction, qint64 focus);
    void finish(int before, std::optional<qint64> focus, bool forced);
    void toggleQuakeTerminal();

    void scanned(const QUuid& started, bool initial, const QList<qint64>& order,
        const QList<std::shared_ptr<TilingWindow>>& collected, const QMap<QString, int>& routes);
    void finishStart(const QList<qint64>& order);
    // False when waiting was asked for and the worker did not come back in time.
    bool restoreOnWorker(const QList<std::shared_ptr<TilingWindow>>& all, bool wait);
    void tail(const QUuid& ticket, bool raise, std::optional<qint64> focused, std::optional<QRectF> target,
        const QList<qint64>& focusedWhenShown, bool overtaken);
    void followPass();
    void takeFocus(const QUuid& ticket, std::optional<qint64> match);
    // Whether what the follow pass found is the user's choice, or the echo of
    // what the manager itself did; handles the echo.
    bool userChose(std::optional<qint64> match);
    void raiseFocus(const TilingWindow& window);
    // The focus of the current workspace is removed: after that the
    // neighbour that takes its place is focused on the screen as well.
    bool isFocus(qint64 id) const;
    void noticed(const AXElement& element, const QString& notification);
    void applicationEvent(qint32 pid, bool terminated);
    void screensChanged();
    bool pluginActive() const;
    void hidePanel();
    void remember();
    // The first display whose desktop holds the window in any workspace.
    std::optional<int> displayHolding(qint64 id) const;
    // The window leaves every workspace (and full screen) of every display.
    void takeOutOfLayouts(qint64 id);
    void takeOutOfScratchpads(qint64 id);

    // What the focus on the screen is, as far as the session knows: the window
    // the last follow pass found, or the one a pass asked to focus, which is
    // awaited until `awaitFocusUntil_`: until then another window found focused
    // is the moment before, or the window manager's own choice after a close.
    std::optional<qint64> screenFocus_;
    double awaitFocusUntil_ = -std::numeric_limits<double>::infinity();
    // Windows that took the focus when a pass showed them again (a window
    // manager that shows windows only by activating them), and when: that
    // focus is nobody's choice.
    QHash<qint64, double> focusedWhenShownAt_;
    // A pass is on the worker; a follow pass waits for its tail.
    bool passInFlight_ = false;
    bool followAfterPass_ = false;

    std::unique_ptr<SerialQueue> worker_;
    std::unique_ptr<TilingRescue> rescue_;
    std::function<bool()> canvasRunning_;
    std::function<bool()> keyboardLocked_;
    bool recovered_ = false;
};
