/*
 * Moves a dock slot to a screen edge, into a side group or back into the dock, by menu item or by
 * a right-button drag. track() grabs the input and installs a filter on the application;
 * eventFilter() then feeds move() and, on release, drop(), both of which ask target() what lies
 * under the pointer. Whatever the outcome, end() undoes what track() set up on the strip and the
 * view and settles who deletes this object. The menu items skip all this and go straight to
 * selectPosition().
 */
#include "dock/FolderMove.h"
#include "dock/internal/Fade.h"

#include "dock/DockGlassFace.h"
#include "dock/DockHover.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SideFolderPlan.h"
#include "platform/Screens.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

namespace {

// The side folder of a key on any strip.
SideFolder* folderOf(const ShelfController& controller, const QString& key)
{
    for (ShelfStrip* strip : controller.strips)
        if (strip)
            if (SideFolder* folder = strip->sideFolders.value(key))
                return folder;
    return nullptr;
}

} // namespace

FolderMove::FolderMove(ShelfStrip* strip, const QString& key)
    : strip(strip)
    , key(key)
{
}

FolderMove::~FolderMove()
{
    // Covers destruction in the middle of a gesture. After end() the ghost pointer is null, so the
    // ghost is not deleted twice.
    if (tracking_)
        qApp->removeEventFilter(this);
    delete ghost_;
}

void FolderMove::addOptions(QMenu* menu)
{
    const bool anchored = strip && strip->controller && strip->controller->folderAnchors().contains(key);
    const QList<std::pair<int, QString>> items { { 0, QStringLiteral("Am linken Rand einrasten") },
        { 1, QStringLiteral("Am rechten Rand einrasten") }, { 2, QStringLiteral("Zurück ins Dock") } };
    for (const auto& item : items) {
        // The way back into the dock is offered only to a slot that has an anchor.
        if (item.first == 2 && !anchored)
            continue;
        QAction* action = menu->addAction(item.second);
        action->setData(item.first);
        const int tag = item.first;
        // With this object as the context, the connection ends with it, so an item cannot call a
        // deleted object.
        connect(action, &QAction::triggered, this, [this, tag] { selectPosition(tag); });
    }
    QAction* hint = menu->addAction(QStringLiteral("Rechts ziehen für freie Höhe"));
    hint->setEnabled(false);
    menu->addSeparator();
}

void FolderMove::selectPosition(int tag)
{
    if (!strip || !strip->controller)
        return;
    ShelfController* controller = strip->controller;
    ScreenInfo screen = strip->screenInfo;
    // A slot already at an edge stays on the screen where its panel's middle lies, which may
    // differ from the screen of the strip the menu was opened on.
    if (SideFolder* folder = folderOf(*controller, key)) {
        if (folder->panel) {
            const QPointF middle = QRectF(folder->panel->geometry()).center();
            if (const std::optional<ScreenInfo> found = Screens::containing(screens().screens(), middle))
                screen = *found;
            else if (folder->strip)
                screen = folder->strip->screenInfo;
        } else if (folder->strip) {
            screen = folder->strip->screenInfo;
        }
    }
    const QMap<QString, FolderAnchor> anchors = controller->folderAnchors();
    // Changing sides keeps the height along the edge; a slot without an anchor starts in the
    // middle.
    const double height = anchors.contains(key) ? anchors.value(key).height : 0.5;
    if (tag == 2) {
        controller->placeSide({ key }, std::nullopt);
        return;
    }
    // The new anchor has neither segment nor rank, so it describes a folder standing alone.
    FolderAnchor anchor;
    anchor.screen = FolderAnchor::display(screen);
    anchor.right = tag == 1;
    anchor.height = height;
    controller->placeSide({ key }, anchor);
}

void FolderMove::track(QMouseEvent* event, QWidget* view, QMenu* menu)
{
    // Without a gesture nobody else would dispose of the menu and this object, so both are
    // released here.
    if (!strip || !view || !view->window()) {
        if (menu)
            menu->deleteLater();
        deleteLater();
        return;
    }
    ShelfStrip& s = *strip;
    if (s.lens)
        s.lens->clear();
    if (s.finishMotion) {
        // The closure is taken out before cancelMotion() and called after it, so it still runs
        // whatever cancelMotion() does to the member.
        std::function<void()> finish = std::move(s.finishMotion);
        s.cancelMotion();
        if (finish)
            finish();
    }
    if (s.controller) {
        s.controller->closeStack();
        s.controller->closePreview();
    }
    s.waiting.cancel();
    s.leaving.cancel();
    s.leaving = {};

    start_ = event->globalPosition();
    pressedAt_ = event->position().toPoint();
    view_ = view;
    menu_ = menu;
    ghost_ = new DockSurface(8, nullptr, Qt::WindowTransparentForInput);
    ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Remembered before it is overwritten, for end() to put back.
    wasBusy_ = s.busy;
    s.busy = true;
    s.dragActive = true;

    // The obstacles are collected once, at the press; panels that move during the gesture are not
    // followed. The slot's own panel is left out when it holds nothing else, so the slot can be
    // dropped back near its old place.
    avoid_.clear();
    if (s.controller) {
        for (ShelfStrip* each : std::as_const(s.controller->strips)) {
            if (!each)
                continue;
            QSet<const DockSurface*> seen;
            for (auto it = each->sideFolders.cbegin(); it != each->sideFolders.cend(); ++it) {
                const SideFolder* folder = it->data();
                if (!folder || !folder->panel || it.key() == key || seen.contains(folder->panel))
                    continue;
                // A panel that holds this key is still avoided as a whole when it
                // holds others too.
                seen.insert(folder->panel);
                avoid_.append(QRectF(folder->panel->geometry()));
            }
        }
    }
    const double size = s.controller && s.controller->liveSize ? *s.controller->liveSize : DockPrefs::shelfSize.value();
    const double spacing = s.controller && s.controller->style ? s.controller->style->spacing : 0;
    side_ = SideFolderPlan::layout(size, spacing).height;

    // Set before the filter goes in, as eventFilter() ignores everything while it is false. The
    // grabs keep moves, the release and Escape coming when the pointer leaves the view.
    tracking_ = true;
    qApp->installEventFilter(this);
    view->grabMouse();
    view->grabKeyboard();
}

FolderMove::Target FolderMove::target(const QPointF& p) const
{
    Target result;
    const QList<ScreenInfo> list = screens().screens();
    std::optional<ScreenInfo> screen = Screens::containing(list, p);
    // A point outside all screens is judged against the first one; with no screen at all the
    // target stays empty.
    if (!screen && !list.isEmpty())
        screen = list.first();
    if (!screen)
        return result;
    const QRectF area = screen->visibleFrame;
    bool inPanel = false;
    if (strip && strip->controller)
        for (ShelfStrip* each : std::as_const(strip->controller->strips))
            if (each && each->panel && each->panel->isVisible()
                && QRectF(each->panel->geometry()).adjusted(-18, -24, 18, 24).contains(p))
                inPanel = true;
    // Over the dock means near a visible strip, 18 points to the sides and 24 above and below, or
    // in the lowest 18 points of the usable area: with a bottom at 1000, y = 983 counts.
    result.overDock = inPanel || p.y() > area.bottom() - 18;
    result.overGroup = std::any_of(avoid_.cbegin(), avoid_.cend(), [&p](const QRectF& r) { return r.contains(p); });
    const FolderAnchor anchor = FolderAnchor::drop(p, area, FolderAnchor::display(*screen));
    // Worked out even over the dock or a group; the callers decide which of the three counts
    // first.
    result.spot = anchor.place(area, side_, avoid_, std::nullopt);
    return result;
}

void FolderMove::move(const QPointF& p)
{
    if (!started_) {
        const QPointF moved = p - start_;
        // A shift of (3, 4) is exactly 5 and still a click; (4, 4) is about 5.7 and starts the
        // drag. Once started, coming back to the press point does not make it a click again.
        if (std::hypot(moved.x(), moved.y()) <= 5)
            return;
        started_ = true;
        const int l = int(std::round(side_));
        ghost_->resize(l, l);
        auto* plate = new DockGlassFace(QRectF(0, 0, l, l), side_ * 0.32, true, false, ghost_);
        plate->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* image = new QLabel(ghost_);
        const int inset = int(std::round(side_ * 0.16));
        image->setGeometry(inset, inset, l - 2 * inset, l - 2 * inset);
        image->setScaledContents(true);
        // The picture is taken before the view is faded, so the ghost shows it at its usual
        // strength.
        if (view_)
            image->setPixmap(view_->grab());
        fade(view_, 0.4);
    }
    const Target t = target(p);
    if (strip && strip->controller)
        strip->controller->indicateSide(t.overGroup ? std::optional<QPointF>(p) : std::nullopt);
    // The ghost is centred on the pointer unless it is near a side edge, where it jumps to the
    // place a drop would give. For a side of 48 the reach is 64 points, so 63 from the edge jumps
    // and 64 does not.
    QPointF origin = p - QPointF(side_ / 2, side_ / 2);
    const std::optional<ScreenInfo> screen = Screens::containing(screens().screens(), p);
    if (screen && !t.overDock && !t.overGroup && t.spot) {
        const QRectF area = screen->visibleFrame;
        const double reach = std::max(side_, 64.0);
        if (p.x() - area.left() < reach || area.right() - p.x() < reach)
            origin = t.spot->topLeft();
    }
    ghost_->move(origin.toPoint());
    ghost_->setWindowOpacity(t.overDock ? 0.6 : 0.94);
    if (!ghost_->isVisible())
        ghost_->show();
}

void FolderMove::drop(const QPointF& p)
{
    if (!strip || !strip->controller)
        return;
    QPointer<ShelfController> controller = strip->controller.data();
    const Target t = target(p);
    // The calls below may lead to this object's deletion, which eventFilter() allows for, so the
    // key is copied and only locals are used after them.
    const QString slot = key;
    // The group comes first; when it does not take the slot, the drop goes on as if no group were
    // there.
    if (t.overGroup && controller->moveToSide({ slot }, p, nullptr))
        return;
    if (t.overDock) {
        controller->placeSide({ slot }, std::nullopt);
        return;
    }
    if (!t.spot) {
        QApplication::beep();
        return;
    }
    const QList<ScreenInfo> list = screens().screens();
    std::optional<ScreenInfo> screen = Screens::containing(list, p);
    if (!screen && !list.isEmpty())
        screen = list.first();
    if (!screen)
        return;
    const QRectF area = screen->visibleFrame;
    FolderAnchor anchor = FolderAnchor::drop(p, area, FolderAnchor::display(*screen));
    // The height is taken from the free spot, not the pointer, because place() may have shifted
    // it. In an area from 0 to 1000 a spot from 424 to 484 has its centre at 454 and gives 0.546.
    // Having a spot implies an area higher than the folder, so the divisor is not zero.
    anchor.height = (area.bottom() - t.spot->center().y()) / area.height();
    controller->placeSide({ slot }, anchor);
}

bool FolderMove::eventFilter(QObject* watched, QEvent* event)
{
    if (!tracking_)
        return false;
    // These come before the window check below, because the deactivation is sent to the
    // application object, which is not a window.
    switch (event->type()) {
    case QEvent::ApplicationDeactivate:
    case QEvent::UngrabMouse:
    case QEvent::UngrabKeyboard:
        // The grab or the activation is gone (the dock's windows never take the
        // focus, so the focus leaves with the activation): the release may never come.
        end();
        return false;
    default:
        break;
    }
    // Qt hands input to the window first and then to the widget inside it. Acting only on the
    // window's event handles each input once, and returning true keeps it from reaching the
    // widget.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            end();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!mouse->buttons().testFlag(Qt::RightButton)) {
            // The release went elsewhere (the grab was lost): nothing changes.
            end();
            return true;
        }
        if (!view_) {
            end();
            return true;
        }
        move(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return true;
        const QPointF p = mouse->globalPosition();
        if (!started_) {
            QPointer<QMenu> menu = menu_;
            QPointer<QWidget> view = view_;
            // The object must outlive this call, since the menu about to open has items that call
            // it. The menu appears where the button was pressed, not where it was released.
            end(true);
            if (menu && view)
                menu->popup(view->mapToGlobal(pressedAt_));
            return true;
        }
        const bool wasStarted = started_;
        QPointer<FolderMove> self(this);
        // While drop() rearranges folders, the filter is off, so an ungrab or deactivation it
        // causes cannot end the gesture halfway.
        tracking_ = false;
        qApp->removeEventFilter(this);
        if (wasStarted)
            drop(p);
        if (self) {
            // end() returns at once unless tracking is set, so it is switched on again for the
            // cleanup to run.
            tracking_ = true;
            end();
        }
        return true;
    }
    default:
        return false;
    }
}

void FolderMove::end(bool keepMenu)
{
    if (!tracking_)
        return;
    // Cleared before the grabs are released: the ungrab events that follow would otherwise enter
    // this method again.
    tracking_ = false;
    qApp->removeEventFilter(this);
    if (view_) {
        view_->releaseMouse();
        view_->releaseKeyboard();
        fade(view_, 1);
    }
    if (ghost_) {
        DockPointer::clear(ghost_);
        ghost_->hide();
        // Deleted later, as this can run inside the handling of an event; the pointer is cleared
        // so the destructor leaves the ghost alone.
        ghost_->deleteLater();
        ghost_ = nullptr;
    }
    if (strip) {
        if (strip->controller)
            strip->controller->indicateSide(std::nullopt);
        strip->busy = wasBusy_;
        strip->dragActive = false;
        strip->exitSoon();
    }
    // The menu keeps this object while it shows; else both go now.
    if (!keepMenu) {
        if (menu_)
            menu_->deleteLater();
        // A menu that is this object's parent deletes it as a child; in other cases it has to
        // schedule its own deletion.
        if (!menu_ || parent() != menu_)
            deleteLater();
    }
}
