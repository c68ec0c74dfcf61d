/*
 * Puts the canvas desktop's background, toolbar and pin on the screen and links them with the
 * desktop in both directions. update() carries the desktop's state into the pointer machine, the
 * buttons and the paper, touching mostly what changed, while buttons, menus and the pin turn
 * clicks into calls on the desktop. Pointer events are decided on the tap's thread and posted as
 * actions to the main thread, where carryOut() moves the camera or tracks native drags and hover.
 * The desktop is held weakly and tested before use. close() ends the tap and hides the windows,
 * and later calls do nothing.
 */
#include "canvas/CanvasSurface.h"

#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "canvas/CanvasDesktop.h"
#include "canvas/CanvasPaper.h"
#include "canvas/CanvasPrefs.h"
#include "panel/AppShell.h"
#include "panel/views/Symbols.h"
#include "platform/FloatingWindows.h"
#include "windows/WindowInfo.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

#include <cmath>

namespace {
constexpr int toolbarWidth = 378;
constexpr int toolbarHeight = 40;
constexpr int toolbarLevel = 3; // with the floating panels
constexpr double grow = 8; // the window rule's slack

// A text of another program as a menu item shows it: "&" marks no shortcut.
QString menuText(const QString& text, int length)
{
    // Cut first, doubled afterwards: the limit counts the characters of the original text, and no
    // pair is split. With length 5, "A&BCDE" becomes "A&&BCD".
    return text.left(length).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A text of another program as a tooltip shows it: never as markup.
QString plainTip(const QString& text)
{
    // The tag makes Qt read the whole as rich text, in which the escaped text appears literally;
    // `pre` keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QIcon symbol(const char* name)
{
    return Symbols::icon(QString::fromUtf8(name), 15, Qt::white);
}

void describe(QToolButton* button, const QString& text)
{
    button->setToolTip(text);
    button->setAccessibleName(text);
}

// Makes a frameless window without a parent and leaves it hidden; the caller owns it. It takes no
// keyboard focus, neither when shown nor when clicked, so the user's window stays active.
std::unique_ptr<QWidget> panel(const QRectF& frame, bool floating)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (floating)
        flags |= Qt::WindowStaysOnTopHint;
    auto widget = std::make_unique<QWidget>(nullptr, flags);
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositing manager a clear pixel shows black: the toolbar is
    // drawn square then.
    if (translucentWindows())
        widget->setAttribute(Qt::WA_TranslucentBackground);
    // Tells an X11 window manager that this is the desktop background, which belongs beneath the
    // ordinary windows.
    if (!floating)
        widget->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    widget->setGeometry(frame.toRect());
    return widget;
}

QMenu* section(QMenu* menu, const QString& header)
{
    // No separator goes at the very top of the menu.
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addSection(header);
    return menu;
}
} // namespace

// Order matters here: the windows come first, then their contents, then a first update() that
// fills them, and last of all the pointer tap, which needs everything in place.
CanvasSurface::CanvasSurface(CanvasDesktop* creator, const ScreenInfo& screen, bool testing)
    : owner(creator)
    , preview(testing)
{
    const QRectF area = screen.visibleFrame;
    paperOrigin = area.topLeft();

    desktop = panel(area, false);
    // Centred, 9 points below the top: on an area from 0 to 1440 the left edge is 720 - 189 = 531.
    toolbar = panel(QRectF(area.center().x() - toolbarWidth / 2.0, area.top() + 9, toolbarWidth, toolbarHeight), true);
    pinPanel = panel(QRectF(0, 0, 24, 24), true);
    floatOnEveryDesktop(desktop.get());
    floatOnEveryDesktop(toolbar.get());
    floatOnEveryDesktop(pinPanel.get());
    setWindowLevel(toolbar.get(), toolbarLevel);
    setWindowLevel(pinPanel.get(), toolbarLevel);

    // The raw pointers to the pin, the paper and the toolbar's contents are owned by their parent
    // widgets and are valid as long as the panels live.
    pin = new QToolButton(pinPanel.get());
    pin->setGeometry(0, 0, 24, 24);
    pin->setAutoRaise(true);
    pin->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(pin, &QToolButton::clicked, this, [this] { clickPin(); });

    paper = new CanvasPaper(desktop.get());
    paper->setGeometry(0, 0, int(area.width()), int(area.height()));
    paper->owner = owner;

    auto* glass = new QWidget(toolbar.get());
    glass->setObjectName(QStringLiteral("canvasToolbar"));
    glass->setGeometry(0, 0, toolbarWidth, toolbarHeight);
    const int radius = translucentWindows() ? 20 : 0;
    glass->setStyleSheet(QStringLiteral("#canvasToolbar { background: rgba(28, 32, 40, 228); border-radius: %1px; "
                                        "border: 1px solid rgba(255, 255, 255, 40); }"
                                        "QToolButton { color: white; border: none; border-radius: 8px; }"
                                        "QToolButton:hover { background: rgba(255, 255, 255, 30); }"
                                        "QLabel { color: white; }")
                             .arg(radius));
    info = new QLabel(glass);
    info->setGeometry(12, 11, 64, 18);
    info->setAlignment(Qt::AlignCenter);
    info->setTextFormat(Qt::PlainText);
    info->setToolTip(QStringLiteral("Fenster im Ausschnitt / insgesamt"));
    QFont digits = QApplication::font();
    digits.setPixelSize(12);
    digits.setWeight(QFont::Medium);
    digits.setStyleHint(QFont::Monospace);
    info->setFont(digits);

    struct Spec {
        const char* symbol;
        int x;
        int width;
        const char* text;
    };
    // The row number is the tag control() switches on, and update() and showZoom() address buttons
    // 1, 5, 6 and 7 by it, so a change of order must be made in all of these places. The row
    // without a symbol is the zoom title, whose text is the current percentage.
    static const Spec specs[] = {
        { "minus", 76, 28, "Verkleinern" },
        { nullptr, 104, 57, "Auf 100 %" },
        { "plus", 161, 28, "Vergrößern" },
        { "viewfinder", 190, 28, "Alle anzeigen" },
        { "house", 219, 28, "Zum Ursprung" },
        { "moon.zzz", 251, 28, "Fenster parken oder zurückholen" },
        { "grid", 281, 28, "Raster und Einrasten" },
        { "lock.open", 311, 28, "Fenster auf dem Canvas sperren oder entsperren" },
        { "xmark", 342, 28, "Canvas beenden und Fenster wiederherstellen (⌃⌥ Esc)" },
    };
    QFont semibold = digits;
    semibold.setWeight(QFont::DemiBold);
    for (int tag = 0; tag < 9; ++tag) {
        const Spec& spec = specs[tag];
        auto* b = new QToolButton(glass);
        b->setGeometry(spec.x, 4, spec.width, 32);
        b->setFont(semibold);
        // A click must not move the keyboard focus to the toolbar.
        b->setFocusPolicy(Qt::NoFocus);
        describe(b, QString::fromUtf8(spec.text));
        if (spec.symbol) {
            b->setIcon(symbol(spec.symbol));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        connect(b, &QToolButton::clicked, this, [this, tag] { control(tag); });
        buttons[size_t(tag)] = b;
    }

    // Possible only now, as update() writes to the buttons, the counter and the paper.
    if (owner)
        update(owner->plane, 0, 0);

    // A preview shows no toolbar and installs no tap. Only a profile run shows the background, and
    // there it lets input through; both settings are made before show(), because changing a window
    // flag hides a visible window.
    if (preview) {
        if (launchOptions().canvasProfile) {
            desktop->setAttribute(Qt::WA_TransparentForMouseEvents);
            desktop->setWindowFlag(Qt::WindowTransparentForInput);
            desktop->show();
        }
        return;
    }
    // The background goes below the user's windows and the toolbar above them.
    desktop->show();
    desktop->lower();
    toolbar->show();
    toolbar->raise();
    installPointer();
}

CanvasSurface::~CanvasSurface()
{
    close();
}

// Brings everything on the surface in line with the desktop. It may be called often: each part
// compares with what it last showed and skips the costly work of icons, texts and painting when
// nothing differs.
void CanvasSurface::update(const CanvasPlane& plane, int visible, int total)
{
    CanvasDesktop* d = owner.data();
    // Without a desktop the machine is told it is not running, and gestures pass through.
    pointer_->setDesktop(d && d->running, d ? d->viewport : QRectF());
    // 1. The pin goes with a window that moved.
    if (pinID) {
        // The comparison is exact, so any move of the camera or the box hides the pin. If the
        // window stands still, the pin is painted again, since its lock may have changed.
        const auto box = d ? d->plane.boxes.constFind(*pinID) : QHash<qint64, QRectF>::const_iterator();
        if (d && d->visible.contains(*pinID) && box != d->plane.boxes.cend()
            && sameRect(plane.toScreen(*box), pinFrame))
            paintPin(*pinID);
        else
            hidePin();
    }
    // 2. Parking.
    const int asleep = d ? int(d->sleeping.size()) : 0;
    if (asleep != sleepingCount) {
        sleepingCount = asleep;
        const QString text = asleep > 0 ? QStringLiteral("Geparkt: %1 · Fenster zurückholen").arg(asleep)
                                        : QStringLiteral("Fenster parken");
        button(5)->setIcon(symbol(asleep > 0 ? "moon.zzz.fill" : "moon.zzz"));
        describe(button(5), text);
    }
    // 3. The counter.
    if (visible != lastVisible || total != lastTotal) {
        lastVisible = visible;
        lastTotal = total;
        info->setText(QStringLiteral("%1 / %2").arg(visible).arg(total));
    }
    // 4. The zoom title, at most every 0.1 s, ending on the newest value.
    const int percent = int(std::round(plane.scale * 100));
    // The newest value is kept even while a timer runs. With an interval of 0.1 s and a title set
    // at 0, a change at 0.03 starts a timer for 0.07; later changes replace only the number, and
    // the timer shows the last one.
    pendingZoom = percent;
    if (percent != lastZoom && !labelJob.active()) {
        const double wait = nextLabelUpdate - appClock().now();
        if (wait <= 0) {
            showZoom();
        } else {
            QPointer<CanvasSurface> self(this);
            labelJob = appClock().after(wait, this, [self] {
                if (!self)
                    return;
                self->labelJob = TimerHandle();
                self->showZoom();
            });
        }
    }
    // 5. Locks.
    const int previousLocks = lockCount;
    const int locks = d ? int(d->locked.size()) : 0;
    if (locks != lockCount) {
        lockCount = locks;
        const QString text = locks > 0 ? QStringLiteral("Gesperrte Fenster · %1").arg(locks)
                                       : QStringLiteral("Position und Größe sperren");
        button(7)->setIcon(symbol(locks > 0 ? "lock.fill" : "lock.open"));
        describe(button(7), text);
    }
    // 6. The grid.
    const qint64 snap = d ? d->grid.step : 0;
    // A visible grid without snapping is drawn with step 32.
    const qint64 drawn = !d || !d->showsGrid ? 0 : (snap != 0 ? snap : 32);
    // Packs both settings into one number for the comparison: step 32 gives 65 when drawn and 64
    // when hidden, no step gives 1 or 0.
    const int key = int(snap * 2 + (drawn > 0 ? 1 : 0));
    if (key != currentStep) {
        currentStep = key;
        QString text = drawn == 0 ? QStringLiteral("Raster ausgeblendet") : QStringLiteral("Raster sichtbar");
        text += snap != 0 ? QStringLiteral(" · Einrasten %1 pt").arg(snap) : QStringLiteral(" · Freie Position");
        button(6)->setIcon(Symbols::icon(
            QStringLiteral("grid"), 15, snap >= 1 ? QApplication::palette().highlight().color() : Qt::white));
        describe(button(6), text);
    }
    // 7. The paper.
    const QPointF origin = d ? d->grid.origin : QPointF();
    // Where the grid's origin lies on the paper. At scale 0.5 with the origin at 100, the offset
    // 40 and the paper starting at 20, this is 50 + 40 - 20 = 70.
    const QPointF phase(plane.scale * origin.x() + plane.offset.x() - paperOrigin.x(),
        plane.scale * origin.y() + plane.offset.y() - paperOrigin.y());
    // Painting is skipped only if there were no outlines and there are none now. A hidden grid
    // does not depend on the camera, so phase and scale count only when it is drawn.
    const bool noOutlines = paper->outlines.isEmpty() && (!d || d->outlines.isEmpty());
    if (noOutlines && paper->gridStep == drawn
        && (drawn == 0 || (paper->phase == phase && paper->scale == plane.scale)))
        return;
    QMap<qint64, QRectF> outlines;
    // Outlines arrive in screen coordinates; the paper draws from its own top-left corner.
    if (d)
        for (auto it = d->outlines.cbegin(); it != d->outlines.cend(); ++it)
            outlines.insert(it.key(), it.value().translated(-paperOrigin));
    if (outlines != paper->outlines || previousLocks != locks)
        paper->setCursor(Qt::OpenHandCursor); // the shapes over the markers follow the next move
    paper->outlines = outlines;
    paper->gridStep = drawn;
    paper->phase = phase;
    paper->scale = plane.scale;
    paper->render();
}

// If the scale has come back to the percentage shown while the timer ran, nothing is set and no
// new interval begins.
void CanvasSurface::showZoom()
{
    if (pendingZoom == lastZoom)
        return;
    lastZoom = pendingZoom;
    button(1)->setText(QStringLiteral("%1 %").arg(pendingZoom));
    ++zoomTitles;
    nextLabelUpdate = appClock().now() + labelInterval;
}

// Carries out a toolbar button by its row number in the constructor's table. The zoom buttons work
// about the centre of the viewport.
void CanvasSurface::control(int tag)
{
    QPointer<CanvasDesktop> d = owner;
    if (!d)
        return;
    const QPointF c = d->viewport.center();
    // popup() returns at once, so the menu must outlive this call: ownership passes from the
    // pointer to the menu itself, which is deleted when it closes.
    const auto pop = [this, tag](std::unique_ptr<QMenu> menu) {
        QToolButton* b = button(tag);
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(b->mapToGlobal(QPoint(0, b->height())));
    };
    switch (tag) {
    case 0:
        d->zoom(0.8, c);
        break;
    case 1:
        // Multiplied by the current scale, this factor gives 1.
        d->zoom(1 / d->plane.scale, c);
        break;
    case 2:
        d->zoom(1.25, c);
        break;
    case 3:
        d->fit();
        break;
    case 4:
        if (d->running) {
            // The scale is set first because scaleStep() may shift the offset to hold its anchor;
            // the next line then puts the plane's origin at screen point (0, 0).
            d->plane.scaleStep(1, QPointF());
            d->plane.offset = QPointF(0, 0);
            d->schedule();
        }
        break;
    case 5:
        pop(parkingMenu());
        break;
    case 6:
        pop(gridMenu());
        break;
    case 7:
        pop(lockMenu());
        break;
    default:
        d->stop(false);
    }
}

// Goes through the choices twice, first the sleeping windows to wake, then the others to park. A
// heading is added with the first match, so an empty group leaves none.
std::unique_ptr<QMenu> CanvasSurface::parkingMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<CanvasDesktop> d = owner;
    const QList<ParkingChoice> choices = d ? d->parkingChoices() : QList<ParkingChoice>();
    for (bool asleep : { true, false }) {
        bool opened = false;
        for (const ParkingChoice& choice : choices) {
            if (choice.asleep != asleep)
                continue;
            if (!opened) {
                section(menu.get(), asleep ? QStringLiteral("Am Platz öffnen") : QStringLiteral("Fenster parken"));
                opened = true;
            }
            QAction* item = menu->addAction(menuText(choice.label, menuTextLength));
            item->setToolTip(plainTip(choice.label));
            item->setData(choice.id);
            const qint64 id = choice.id;
            // The menu outlives this function, so the action keeps its own copy of the id and a
            // weak pointer to the desktop.
            connect(item, &QAction::triggered, this, [d, id, asleep] {
                if (!d)
                    return;
                if (asleep)
                    d->wake(id);
                else
                    d->park(id);
            });
        }
    }
    if (menu->isEmpty())
        menu->addSection(QStringLiteral("Keine Fenster verfügbar"));
    menu->setToolTipsVisible(true);
    return menu;
}

// Built like the parking menu, with the locked windows first.
std::unique_ptr<QMenu> CanvasSurface::lockMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<CanvasDesktop> d = owner;
    const QList<ParkingChoice> choices = d ? d->lockChoices() : QList<ParkingChoice>();
    for (bool fixed : { true, false }) {
        bool opened = false;
        for (const ParkingChoice& choice : choices) {
            // The desktop exists here, because without one the list of choices is empty.
            if (d->locked.contains(choice.id) != fixed)
                continue;
            if (!opened) {
                section(
                    menu.get(), fixed ? QStringLiteral("Entsperren") : QStringLiteral("Position und Größe sperren"));
                opened = true;
            }
            QAction* item
                = menu->addAction(symbol(fixed ? "lock.fill" : "lock.open"), menuText(choice.label, menuTextLength));
            item->setToolTip(plainTip(choice.label));
            item->setData(choice.id);
            const qint64 id = choice.id;
            connect(item, &QAction::triggered, this, [d, id] {
                if (d)
                    d->toggleLock(id);
            });
        }
    }
    if (menu->isEmpty())
        menu->addSection(QStringLiteral("Keine Fenster im Ausschnitt"));
    menu->setToolTipsVisible(true);
    return menu;
}

// A snapping step is its own tag, with 0 for off; the commands have negative tags so that they
// cannot be taken for a step. Without a desktop the menu is empty.
std::unique_ptr<QMenu> CanvasSurface::gridMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<CanvasDesktop> d = owner;
    if (!d)
        return menu;
    const auto item = [this, &menu](const QString& title, int tag) {
        QAction* action = menu->addAction(title);
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { gridAction(tag); });
        return action;
    };
    QAction* show = item(QStringLiteral("Raster anzeigen"), -4);
    show->setCheckable(true);
    show->setChecked(d->showsGrid);
    menu->addSeparator();
    menu->addSection(QStringLiteral("Fenster einrasten"));
    for (qint64 step : CanvasGrid::choices()) {
        QAction* choice = item(step == 0 ? QStringLiteral("Aus") : QStringLiteral("%1 pt").arg(step), int(step));
        choice->setCheckable(true);
        choice->setChecked(step == d->grid.step);
    }
    menu->addSeparator();
    QAction* align = item(QStringLiteral("Sichtbare Fenster ausrichten"), -1);
    // Aligning needs a grid and at least one window on the display that is not locked.
    const bool movable
        = std::any_of(d->visible.cbegin(), d->visible.cend(), [&d](qint64 id) { return !d->locked.contains(id); });
    align->setEnabled(d->grid.step >= 1 && movable);
    item(QStringLiteral("Fenster automatisch anordnen"), -2);
    if (d->beforeArrangement)
        item(QStringLiteral("Anordnung rückgängig"), -3);
    return menu;
}

// Changes the desktop first, then stores the setting, except in a preview, which must not alter
// the user's settings, and then has the desktop refresh.
void CanvasSurface::gridAction(int tag)
{
    QPointer<CanvasDesktop> d = owner;
    if (!d)
        return;
    const bool preview = launchOptions().preview;
    switch (tag) {
    case -4:
        d->showsGrid = !d->showsGrid;
        if (!preview)
            CanvasPrefs::canvasShowGrid.set(d->showsGrid);
        d->refreshParking();
        return;
    case -3:
        d->undoArrangement();
        return;
    case -2:
        d->arrange();
        return;
    case -1:
        d->alignVisible();
        return;
    default:
        // Only the steps on offer are accepted; any other tag changes nothing.
        if (!CanvasGrid::choices().contains(qint64(tag)))
            return;
        d->grid.step = tag;
        if (!preview)
            CanvasPrefs::canvasGridSize.set(tag);
        d->refreshParking();
    }
}

// The tooltip doubles as the record of the state painted last: if it already matches, icon and
// style sheet stay. The two texts must therefore differ.
void CanvasSurface::paintPin(qint64 id)
{
    const bool fixed = owner && owner->locked.contains(id);
    const QString text = fixed ? QStringLiteral("Fixierung lösen") : QStringLiteral("Fenster auf dem Canvas fixieren");
    if (pin->toolTip() == text)
        return;
    describe(pin, text);
    pin->setIcon(symbol(fixed ? "pin.fill" : "pin"));
    pin->setStyleSheet(fixed ? QStringLiteral("QToolButton { background: rgb(15, 97, 235); border-radius: 12px; "
                                              "border: 1px solid rgba(255, 255, 255, 107); }")
                             : QStringLiteral("QToolButton { background: rgba(31, 31, 31, 240); border-radius: 12px; "
                                              "border: 1px solid rgba(255, 255, 255, 107); }"));
}

void CanvasSurface::hidePin()
{
    // The timer is stopped even when no pin is showing, or a pin could still appear after a press
    // or after close().
    hoverJob.cancel();
    hoverJob = TimerHandle();
    if (pinID) {
        pinID.reset();
        pinPanel->hide();
    }
}

// Toggles the lock only while the window is on the display and not parked; otherwise the pin is
// out of date and just goes away.
void CanvasSurface::clickPin()
{
    QPointer<CanvasDesktop> d = owner;
    if (pinID && d && d->visible.contains(*pinID) && !d->sleeping.contains(*pinID)) {
        d->toggleLock(*pinID);
        return;
    }
    hidePin();
}

void CanvasSurface::close()
{
    if (closed_)
        return;
    // Set before anything is taken down, so that carryOut() drops actions that were posted
    // earlier.
    closed_ = true;
    hidePin();
    labelJob.cancel();
    labelJob = TimerHandle();
    // The tap's thread ends here; what it posted finds no surface.
    fallback.reset();
    tap.reset();
    carry.reset();
    dragStart.reset();
    draggedWindow.reset();
    // The windows are only hidden here; they are destroyed with the surface.
    if (toolbar)
        toolbar->hide();
    if (desktop)
        desktop->hide();
}

void CanvasSurface::installPointer()
{
    // The machine must know the desktop before the tap delivers its first event, or it would treat
    // the desktop as not running.
    if (owner)
        pointer_->setDesktop(owner->running, owner->viewport);
    QPointer<CanvasSurface> self(this);
    // The tap shares ownership of the machine, so the machine does not depend on the surface's
    // lifetime. The surface itself is held weakly and looked at only on the main thread.
    const std::shared_ptr<CanvasPointer> machine = pointer_;
    tap = pointerTaps().tap([self, machine](const PointerEvent& event) {
        CanvasPointer::Outcome outcome = machine->handle(event);
        if (!outcome.actions.empty())
            onMain([self, actions = std::move(outcome.actions)] {
                // The surface is tested before each action, as an earlier one in the list may have
                // ended it.
                for (const CanvasPointer::Action& action : actions)
                    if (self)
                        self->carryOut(action);
            });
        return outcome.verdict;
    });
    // Without a tap, a monitor still delivers events for native drags and hover, but it returns no
    // verdict and bypasses the machine, so the ⌃⌥ and middle-button gestures are not available.
    if (tap)
        return;
    fallback = pointerTaps().monitor([self](const PointerEvent& event) {
        onMain([self, event] {
            if (self)
                self->trackNativeDrag(event.type, event.location);
        });
    });
    appShell().toast(QStringLiteral("Canvas"), QStringLiteral("Zum Navigieren direkt am Hintergrund ziehen."));
}

void CanvasSurface::carryOut(const CanvasPointer::Action& action)
{
    using Kind = CanvasPointer::Action::Kind;
    CanvasDesktop* d = owner.data();
    if (!d || closed_)
        return;
    switch (action.kind) {
    case Kind::pan:
        // If the grab found no window, `carry` is empty and the camera moves alone.
        d->pan(action.delta.x(), action.delta.y(), action.carry ? carry : std::nullopt);
        break;
    case Kind::zoom:
        d->zoom(action.factor, action.at);
        break;
    case Kind::grab:
        // The track action of the same press has just noted a start point; a ⌃⌥ drag is no native
        // drag, so it is dropped.
        dragStart.reset();
        carry = action.carry ? windowAt(action.at) : std::nullopt;
        break;
    case Kind::release:
        carry.reset();
        break;
    case Kind::track:
        trackNativeDrag(action.type, action.at);
        break;
    case Kind::reset:
        carry.reset();
        dragStart.reset();
        draggedWindow.reset();
        break;
    }
}

// Returns the first listed window on the canvas whose frame, widened by 8 points, holds the point:
// a left edge at 100 is hit from 92. Windows not on the canvas are stepped over, not taken as
// covering it.
std::optional<qint64> CanvasSurface::windowAt(const QPointF& point) const
{
    if (!owner)
        return std::nullopt;
    for (const auto& [pid, window] : WindowInfo::list()) {
        Q_UNUSED(pid);
        if (!window.id || !owner->visible.contains(qint64(*window.id)))
            continue;
        if (window.rect.adjusted(-grow, -grow, grow, grow).contains(point))
            return qint64(*window.id);
    }
    return std::nullopt;
}

// Follows a drag the user makes on the window itself in three steps: the press notes the point,
// the first movement looks up the window there, and the release reports it to the desktop. A click
// without movement reports nothing.
void CanvasSurface::trackNativeDrag(PointerEvent::Type type, const QPointF& point)
{
    CanvasDesktop* d = owner.data();
    if (!d)
        return;
    switch (type) {
    case PointerEvent::Type::leftDown:
        // A click on the pin is the pin's.
        if (pinID && pinPanel->isVisible() && pinPanel->geometry().contains(point.toPoint()))
            return;
        hidePin();
        // The slack lets a press on a window border just outside the viewport count.
        dragStart
            = d->viewport.adjusted(-grow, -grow, grow, grow).contains(point) ? std::optional(point) : std::nullopt;
        draggedWindow.reset();
        break;
    case PointerEvent::Type::leftDragged:
        if (dragStart) {
            // Looked up once per drag, and by the point of the press rather than the present one.
            draggedWindow = windowAt(*dragStart);
            dragStart.reset();
        }
        break;
    case PointerEvent::Type::leftUp:
        if (draggedWindow)
            d->releasedWindow(*draggedWindow);
        dragStart.reset();
        draggedWindow.reset();
        break;
    case PointerEvent::Type::moved:
        hover(point);
        break;
    default:
        break;
    }
}

// Decides cheaply whether a pin may be due: it compares the point with the boxes of the plane and
// leaves reading the window list to placePin() after the delay.
void CanvasSurface::hover(const QPointF& point)
{
    CanvasDesktop* d = owner.data();
    if (!d || !d->running)
        return;
    // While the pointer stays in the pin's area the pin remains. Once it leaves, the pin goes and
    // the search below starts afresh.
    if (pinID) {
        if (pinArea.contains(point))
            return;
        hidePin();
    }
    // Stored even while the timer runs, so that placePin() judges the latest position; the timer
    // itself is not restarted by movement.
    pendingPoint = point;
    if (hoverJob.active() || !d->viewport.contains(point))
        return;
    bool titled = false;
    for (qint64 id : std::as_const(d->visible)) {
        const auto box = d->plane.boxes.constFind(id);
        if (box == d->plane.boxes.cend())
            continue;
        const QRectF r = d->plane.toScreen(*box);
        // Only the top 40 points of a window count.
        if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.top() + 40) {
            titled = true;
            break;
        }
    }
    if (!titled)
        return;
    QPointer<CanvasSurface> self(this);
    hoverJob = appClock().after(hoverDelay, this, [self] {
        if (self)
            self->placePin();
    });
}

// Checks everything again, since the pointer, the camera and the windows may have moved during the
// delay, and then places the pin.
void CanvasSurface::placePin()
{
    hoverJob = TimerHandle();
    CanvasDesktop* d = owner.data();
    const QPointF p = pendingPoint;
    if (!d || !d->running || !d->viewport.contains(p))
        return;
    std::optional<WindowInfo> under;
    // Here the first window under the pointer counts, whoever owns it: if it is not on the canvas,
    // no pin appears.
    for (const auto& [pid, window] : WindowInfo::list()) {
        Q_UNUSED(pid);
        if (window.rect.contains(p)) {
            under = window;
            break;
        }
    }
    if (!under || !under->id)
        return;
    const qint64 n = qint64(*under->id);
    const auto box = d->plane.boxes.constFind(n);
    if (!d->visible.contains(n) || box == d->plane.boxes.cend() || p.y() > under->rect.top() + 40)
        return;
    const QRectF h = under->rect.intersected(d->viewport);
    // Too little of the window shows to hold a pin.
    if (h.width() < 60 || h.height() < 36)
        return;
    // Above the window's top edge, or just inside it near the top of the view.
    const double o = h.top() >= d->viewport.top() + 28 ? -26 : 4;
    // With the width of at least 60 ensured above, this comes to 48 points left of the right edge:
    // 852 for a window from 100 to 900.
    const double x = std::min(std::max(h.left() + 6, h.right() - 48), h.right() - 34);
    // With the viewport's top at 25, a window top at 300 puts the pin at 274, ending 2 points
    // above the window; a top at 40 is less than 53 and puts it inside, at 44.
    double y = h.top() + o;
    const QRectF bar = toolbar->geometry();
    // If the toolbar is in the way, the pin moves just inside the window, and if that overlaps
    // too, to 2 points below the toolbar.
    if (QRectF(x, y, 24, 24).intersects(bar)) {
        y = h.top() + 4;
        if (QRectF(x, y, 24, 24).intersects(bar))
            y = bar.bottom() + 2;
    }
    // Spans the window's width and joins pin and title, so the pointer can travel between them
    // without losing the pin. For a top at 300 and a pin at 274 it reaches from 274 to 345.
    pinArea = QRectF(QPointF(h.left(), std::min(y, h.top())), QPointF(h.right(), std::max(h.top() + 45, y + 28)));
    pinID = n;
    // Computed from the plane, not taken from the window list, because update() compares it
    // exactly with the same calculation.
    pinFrame = d->plane.toScreen(*box);
    paintPin(n);
    pinPanel->setGeometry(QRect(int(x), int(y), 24, 24));
    // A preview works out the pin's place and look but does not show it.
    if (!preview) {
        pinPanel->show();
        pinPanel->raise();
    }
}
