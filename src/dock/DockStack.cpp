// The dock's pop-up stack: its panel and place, the press and key rules that
// close it, a tool folder's members and dragging one of them back to the dock.
#include "dock/DockStack.h"

#include "base/Defaults.h"
#include "base/Steps.h"
#include "dock/DockArtwork.h"
#include "dock/DockDownloads.h"
#include "dock/DockGlassFace.h"
#include "dock/DockGroups.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockSegmentDrag.h"
#include "dock/DockToolTile.h"
#include "dock/DockWidget.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "dock/WidgetSource.h"
#include "platform/Motion.h"
#include "platform/PointerTaps.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWindow>

#include <cmath>

namespace {

constexpr int stackLevel = 4;
constexpr double column = 94;
constexpr double row = 80;
constexpr double screenInset = 8;
constexpr double aboveDock = 15;
// The dock zone around a strip's panel.
constexpr double zoneX = 20;
constexpr double zoneY = 26;

// Tells whether a screen point lies on a visible window of this program, its frame included.
// Windows that let the mouse through are left out, as a press there lands on whatever is below
// them.
bool ownWindowAt(const QPointF& at)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [&at](const QWidget* window) {
        return window->isVisible() && !window->testAttribute(Qt::WA_TransparentForMouseEvents)
            && QRectF(window->frameGeometry()).contains(at);
    });
}

// The stack's motion runs only with extra motion on and the desktop's animations
// not off.
bool extraMotion()
{
    return DockPrefs::dockExtraMotion.value() && !reduceMotion();
}

// The panel's rectangle widened by 20 points at the sides and 26 above and below, so a member need
// not be dropped exactly on the dock. Without a strip or panel the rectangle is empty and contains
// no point, which lets callers use the panel of a strip whose zone was hit.
QRectF zoneOf(const ShelfStrip* strip)
{
    if (!strip || !strip->panel)
        return {};
    return QRectF(strip->panel->geometry()).adjusted(-zoneX, -zoneY, zoneX, zoneY);
}

} // namespace

DockStack::DockStack(ShelfStrip* owner, const QString& key, const QRectF& anchor)
    : DockSurface(stackLevel)
    , strip(owner)
    , key(key)
    , anchor(anchor)
{
    setObjectName(QStringLiteral("DockStack"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (strip) {
        strip->leaving.cancel();
        strip->waiting.cancel();
    }
    // This program's presses and keys.
    qApp->installEventFilter(this);
    monitoring_ = true;
    // Presses in other programs' windows.
    QPointer<DockStack> self(this);
    // The monitor gets a guarded pointer and posts the press to the event loop. The stack may be
    // gone by the time the posted call runs, so it is tested there again.
    global_ = pointerTaps().monitor([self](const PointerEvent& event) {
        if (event.type != PointerEvent::Type::leftDown && event.type != PointerEvent::Type::otherDown)
            return;
        const QPointF at = event.location;
        QMetaObject::invokeMethod(
            qApp,
            [self, at] {
                if (self)
                    self->pressedAnywhere(at);
            },
            Qt::QueuedConnection);
    });
}

DockStack::~DockStack()
{
    // Covers a stack deleted without dismiss(). After dismiss() both steps have nothing left to
    // do, as monitoring_ is false by then.
    global_.reset();
    if (monitoring_)
        qApp->removeEventFilter(this);
}

QString DockStack::slotKey() const
{
    // The 7 characters cut off are "widget:", so "widget:abc" gives "abc".
    if (key.startsWith(QLatin1String("widget:")))
        return key.mid(7);
    if (key == QLatin1String("downloads"))
        return SlotKey::downloads;
    return SlotKey::tool(key);
}

// The rows are a division rounded up. 6 members give 4 columns and (6 + 3) / 4 = 2 rows, so 400 by
// 212 points. An empty folder still gets one column and one row, 118 by 132.
QSizeF DockStack::folderSize(int count)
{
    const int columns = std::max(1, std::min(count, 4));
    const int rows = (std::max(count, 1) + columns - 1) / columns;
    return { columns * column + 24, rows * row + 52 };
}

QRectF DockStack::place(const QSizeF& size, const QRectF& anchor, const QRectF& screen, const QRectF& dock)
{
    double x = anchor.center().x() - size.width() / 2;
    // The right edge is applied first and the left edge last, so a stack wider than the screen
    // keeps its left side visible. With the anchor's middle at 1400, a width of 400 and a screen
    // from 0 to 1440, x goes from 1200 to 1032.
    x = std::min(x, screen.right() - size.width() - screenInset);
    x = std::max(x, screen.left() + screenInset);
    x = std::round(x);
    // Above the dock panel, its bottom 15 points over the panel's top.
    const double y = std::round(dock.top() - aboveDock - size.height());
    return { x, y, size.width(), size.height() };
}

// Looks through the controller's strips, not just the stack's own, and returns the first match.
// Null is an ordinary answer here: layout() then puts the arrow at the dock, and widget() can
// follow the strip's visibility.
SideFolder* DockStack::sideFolder() const
{
    if (!strip || !strip->controller)
        return nullptr;
    const QString slot = slotKey();
    for (ShelfStrip* each : std::as_const(strip->controller->strips))
        if (each)
            if (SideFolder* folder = each->sideFolders.value(slot))
                return folder;
    return nullptr;
}

QWidget* DockStack::layout(double width, double height)
{
    if (!strip || !strip->panel)
        return new QWidget;
    const QRectF frame = place(QSizeF(width, height), anchor, strip->screenInfo.frame, strip->panel->geometry());
    // The old content goes once the event that led here is done: a view switch
    // renders anew from inside its own click.
    for (QWidget* old : findChildren<QWidget*>(QStringLiteral("StackGlass"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // The old glass lives on until its deferred deletion. Without its name, another layout()
        // before that finds just the current glass.
        old->setObjectName(QString());
        old->deleteLater();
    }
    setGeometry(frame.toRect());
    auto* glass = new DockGlassFace(QRectF(0, 0, width, height), 22, true, true, this);
    glass->setObjectName(QStringLiteral("StackGlass"));
    // Unlike the strip's plates the stack's glass holds what the pointer uses.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    glass->setGeometry(0, 0, int(width), int(height));
    // Light text on the dark readable glass.
    QPalette palette = glass->palette();
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text }) {
        palette.setColor(QPalette::Active, role, Qt::white);
        palette.setColor(QPalette::Inactive, role, Qt::white);
        palette.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 150));
    }
    glass->setPalette(palette);
    glass->show();
    // The arrow: beside the slot's side folder, else under the panel at the anchor.
    if (SideFolder* folder = sideFolder()) {
        const QRectF at = folder->screenFrame();
        const std::optional<ScreenInfo> screen = Screens::containing(screens().screens(), at.center());
        // The strip's own screen is the fallback when no screen contains the folder's middle. On a
        // screen that was found but reports an empty visible frame, the full frame is used
        // instead.
        QRectF available = strip->screenInfo.visibleFrame;
        if (screen)
            available = screen->visibleFrame.isEmpty() ? screen->frame : screen->visibleFrame;
        DockPointer::beside(this, at, available);
    } else {
        DockPointer::attach(this, anchor.center().x());
    }
    return glass;
}

void DockStack::present()
{
    // Also undoes the 0.67 that a member drag leaves on the window.
    setWindowOpacity(1);
    show();
    raise();
    // The arrows are raised after the panel, so raising the panel does not leave them behind it.
    for (QWidget* arrow : DockPointer::arrows(this)) {
        arrow->show();
        arrow->raise();
    }
}

void DockStack::showContent(QWidget* content)
{
    // The loose view layout() returns without a strip has no parent and fails this test, so it
    // does not pop up as a window of its own.
    if (content && content->parentWidget() == this)
        content->show();
    present();
    if (!content || !extraMotion())
        return;
    // Every view fans out of the anchor: from nearer its middle and lower down,
    // transparent, back to where it was laid out, each a little later.
    const double towards = anchor.center().x() - geometry().left();
    const double H = content->height();
    int i = 0;
    for (QWidget* view : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect laid = view->geometry();
        const double bottom = H - laid.y() - laid.height();
        // Each view starts 45 percent of the way towards the anchor, with its distance from the
        // lower edge cut to 60 percent. In a glass 212 high, a 94 by 78 cell at (12, 44) is 90
        // above the edge; with the anchor at x 200 it starts at (75, 80).
        const QPoint start(int(std::round(laid.x() + (towards - (laid.x() + laid.width() / 2.0)) * 0.45)),
            int(std::round(H - bottom * 0.6 - laid.height())));
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0);
        view->setGraphicsEffect(effect);
        view->move(start);
        auto* group = new QParallelAnimationGroup(view);
        // The groups start together; a later view arrives later because its motion lasts longer.
        // The first takes 190 ms, the fifth 238 ms.
        const int duration = int(std::round((0.19 + 0.012 * i) * 1000));
        auto* slide = new QPropertyAnimation(view, "pos", group);
        slide->setStartValue(start);
        slide->setEndValue(laid.topLeft());
        slide->setDuration(duration);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        auto* appear = new QPropertyAnimation(effect, "opacity", group);
        appear->setStartValue(0.0);
        appear->setEndValue(1.0);
        appear->setDuration(duration);
        appear->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QWidget> moved(view);
        const QPoint rest = laid.topLeft();
        // The closing move puts the view exactly where it was laid out. Taking the effect off also
        // deletes it, and the view paints directly again.
        connect(group, &QAbstractAnimation::finished, view, [moved, rest] {
            if (!moved)
                return;
            moved->move(rest);
            moved->setGraphicsEffect(nullptr);
        });
        group->start(QAbstractAnimation::DeleteWhenStopped);
        ++i;
    }
}

// Builds the title and one cell per tool on fresh glass, then shows it. Columns are counted as in
// folderSize(), and the two must agree or cells fall outside the panel. One application among the
// members is enough for the title "Ordner".
void DockStack::folder(const QList<ShortcutTool>& tools)
{
    const int count = int(tools.size());
    const int columns = std::max(1, std::min(count, 4));
    const QSizeF size = folderSize(count);
    QWidget* content = layout(size.width(), size.height());
    const double height = size.height();
    const bool apps
        = std::any_of(tools.begin(), tools.end(), [](const ShortcutTool& t) { return SlotKey::isApplication(t.id); });
    auto* title = new QLabel(apps ? QStringLiteral("Ordner") : QStringLiteral("Plugins"), content);
    title->setObjectName(QStringLiteral("StackTitle"));
    QFont font = title->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    // Laid out from the bottom up; the view's y grows downward.
    title->setGeometry(QRectF(15, 32 - 19, columns * column - 6, 19).toRect());
    for (int k = 0; k < count; ++k) {
        const ShortcutTool& tool = tools.at(k);
        const int r = k / columns;
        const int c = k % columns;
        auto* cell = new StackCell(content);
        // The distance from the glass's lower edge to the row's slot, leaving 42 points at the top
        // for the title. Turned round for Qt, rows start at y 44, 124 and so on, and columns at x
        // 12, 106, 200 and 294.
        const double bottom = height - 42 - (r + 1) * row;
        cell->setGeometry(QRectF(c * column + 12, height - bottom - 78, column, 78).toRect());
        // This has to follow setGeometry(), because configure() lays out the icon and label from
        // the cell's current size.
        cell->configure(tool.title, DockArtwork::toolImage(tool), true, std::nullopt);
        QPointer<DockStack> self(this);
        cell->action = [self, tool] {
            if (!self || !self->strip || !self->strip->controller)
                return;
            // A local copy of the strip, so the call does not depend on the stack should the
            // launch close it. The tool is captured by value for the same reason: the list it came
            // from need not live until the click.
            QPointer<ShelfStrip> on = self->strip;
            on->controller->launchTool(tool, on);
        };
        // These two fields make the cell a folder member: a drag then goes through dragMember()
        // and returnMember(), and the menu offers to take it out.
        cell->folder = this;
        cell->member = tool.id;
    }
    showContent(content);
}

void DockStack::downloads(const std::optional<QStringList>& files, const QString& directory)
{
    if (!strip)
        return;
    if (content) {
        // The earlier session is told to stop before it is replaced, so its late results are
        // dropped. Its deletion is deferred because this call may come from inside it.
        content->cancel();
        content.release()->deleteLater();
    }
    auto session = std::make_unique<DownloadSession>(this, files, directory);
    DownloadSession* shown = session.get();
    // Owned by the stack before it renders, so a dismiss() from here on can cancel it.
    content = std::move(session);
    shown->render();
}

void DockStack::widget(const WidgetSource& source)
{
    const QSizeF size(332, source.mediaID() ? 315 : 222);
    QWidget* view = layout(size.width(), size.height());
    // The quick note's card takes typing.
    editing = source.bundle == WidgetIdentity::notes;
    WidgetVisibility* follows = strip ? strip->widgetVisibility.get() : nullptr;
    // A widget beside a side folder, or one without a strip to follow, gets a visibility of its
    // own. The stack owns it, as the card goes on using it after this method returns.
    if (sideFolder() || !follows) {
        visibility = std::make_unique<WidgetVisibility>();
        follows = visibility.get();
    }
    auto* card = new DockWidget(source, true, follows, view);
    card->setObjectName(QStringLiteral("StackWidget"));
    card->setGeometry(view->rect());
    showContent(view);
    // The panel is set to show without activating, so the keyboard has to be asked for, and after
    // the panel is on screen.
    if (editing)
        takeKeyboard();
}

// Goes through the controller, which holds the stack and calls dismiss(). A stack the controller
// no longer holds does nothing here, so a queued close that arrives late cannot take down its
// successor.
void DockStack::close()
{
    if (!strip || !strip->controller)
        return;
    ShelfController* controller = strip->controller;
    if (controller->stack == this)
        controller->closeStack();
}

void DockStack::dismiss()
{
    // The content may be what asked for the close (the downloads' folder button):
    // it goes once that is done.
    if (content) {
        content->cancel();
        content.release()->deleteLater();
    }
    // Ends a drag still under way, so the ghost and the insertion gaps do not outlast the stack.
    if (draggingMember)
        endMemberDrag();
    // Both watchers go before the fade begins; presses and keys during those 120 ms no longer
    // reach this stack.
    global_.reset();
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
    if (strip)
        strip->exitSoon();
    if (extraMotion() && isVisible()) {
        // Fades out while sinking 12 points, then goes.
        auto* group = new QParallelAnimationGroup(this);
        // No start values are set, so both animations begin from the window's current opacity and
        // position. takeDown() then waits for the group to finish; without motion it runs at once.
        auto* fadeOut = new QPropertyAnimation(this, "windowOpacity", group);
        fadeOut->setEndValue(0.0);
        fadeOut->setDuration(120);
        auto* sink = new QPropertyAnimation(this, "pos", group);
        sink->setEndValue(pos() + QPoint(0, 12));
        sink->setDuration(120);
        connect(group, &QAbstractAnimation::finished, this, &DockStack::takeDown);
        group->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    takeDown();
}

void DockStack::takeDown()
{
    segmentDrag.reset();
    DockPointer::clear(this);
    hide();
    // The children are queued for deletion ahead of the stack itself. A widget's card is therefore
    // gone before the visibility it follows, which is destroyed with the stack.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    deleteLater();
}

void DockStack::pressedAnywhere(const QPointF& at)
{
    // Presses on the program's own windows are the event filter's: those it saw
    // already (the press may have moved or resized the stack since), and those on
    // a window of ours now.
    if (ownPress_ && QLineF(*ownPress_, at).length() < 2) {
        // Used up by one match, so a later press at the same spot in another program's window
        // still closes the stack. The 2 points allow for small differences between the two reports
        // of one press.
        ownPress_.reset();
        return;
    }
    // While a member's menu is open, a press belongs to the menu and must not close the stack
    // under it.
    if (!monitoring_ || memberMenu || ownWindowAt(at))
        return;
    close();
}

bool DockStack::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    // Each event once, where it reaches its window.
    if (!monitoring_ || memberMenu || !qobject_cast<QWindow*>(watched))
        return false;
    if (type == QEvent::KeyPress) {
        // Keys other than Escape pass on untouched. Escape is swallowed by returning true, so
        // nothing behind the stack reacts to it as well.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        close();
        return true;
    }
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    // Noted before the checks below, so that presses on the stack or its slot are recognised too
    // when the pointer monitor reports them.
    ownPress_ = press->globalPosition();
    if (watched == windowHandle())
        return false;
    // A press on the slot is left to the slot itself.
    if (anchor.contains(QPointF(QCursor::pos())))
        return false;
    QPointer<DockStack> self(this);
    // After the press reached its view: the stack goes, the press stays.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->close();
        },
        Qt::QueuedConnection);
    return false;
}

// Called for each move of a dragged member. With no drag active on the strip it first sets one up:
// the ghost appears, the stack turns translucent, and a hidden dock panel is brought up so there
// is somewhere to drop.
void DockStack::dragMember(const QPixmap& image, const QPointF& point)
{
    if (!strip || !strip->controller)
        return;
    if (!strip->dragActive) {
        draggingMember = true;
        strip->beginGhost(image, std::nullopt);
        setWindowOpacity(0.67);
        if (strip->panel && !strip->panel->isVisible()) {
            strip->panel->show();
            strip->panel->raise();
            strip->exitSoon();
        }
    }
    strip->moveGhost(point);
    // Strips the pointer is not over have their preview cleared on each move. Otherwise the gap
    // would stay open in a dock the pointer has left for another.
    for (ShelfStrip* each : std::as_const(strip->controller->strips)) {
        if (!each || !each->panel)
            continue;
        if (zoneOf(each).contains(point))
            each->previewInsertion(each->insertion(each->panel->mapFromGlobal(point).x()));
        else
            each->previewInsertion(std::nullopt);
    }
}

// Puts back what dragMember() changed. Without an active drag it returns at once, so dismiss(),
// extra() and returnMember() can call it without knowing whether one is running.
void DockStack::endMemberDrag()
{
    if (!strip || !strip->dragActive)
        return;
    draggingMember = false;
    strip->finishGhost();
    if (strip->controller)
        for (ShelfStrip* each : std::as_const(strip->controller->strips))
            if (each)
                each->previewInsertion(std::nullopt);
    setWindowOpacity(1);
    strip->exitSoon();
}

void DockStack::returnMember(const QString& id, const std::optional<QPointF>& point)
{
    if (!strip || !strip->controller)
        return;
    QPointer<ShelfStrip> from = strip;
    QPointer<ShelfController> controller = strip->controller.data();
    // The drag's ghost and previews are cleared before the dock's contents change. The strip and
    // controller were copied first, so the rest does not read them from the stack.
    endMemberDrag();
    if (!point) {
        controller->extract({ id }, from, std::nullopt);
        return;
    }
    // An application's id is its slot key already; other tools get theirs from SlotKey::tool().
    // The segments below are stored under this key, while extract() takes the plain id.
    const QString slot = SlotKey::isApplication(id) ? id : SlotKey::tool(id);
    ShelfStrip* target = nullptr;
    for (ShelfStrip* each : std::as_const(controller->strips))
        if (each && zoneOf(each).contains(*point)) {
            target = each;
            break;
        }
    // Let go where no dock takes it: it stays in its folder.
    if (!target)
        return;
    // The target has a panel, since a strip without one has an empty zone and was not matched.
    const double x = target->panel->mapFromGlobal(*point).x();
    if (const std::optional<QString> group = target->segment(x, std::nullopt)) {
        // The segment under the drop is saved before extract() moves the member, so the choice is
        // already stored when its slot appears there.
        QMap<QString, QString> segments = DockPrefs::shelfSegments.value();
        segments.insert(slot, *group);
        DockPrefs::shelfSegments.set(segments);
    }
    controller->extract({ id }, target, target->insertion(x));
}

// --- the cells ---

StackCell::StackCell(QWidget* parent)
    : PointerView(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    enter = [this] {
        setProperty("hovered", true);
        // Setting a dynamic property repaints nothing by itself, hence the explicit update().
        update();
    };
    leave = [this] {
        setProperty("hovered", false);
        update();
    };
}

// Creates the icon and label and places them by the cell's present size, so the cell must have its
// geometry first. A later resize does not move them. Without a download mode, grid chooses between
// icon above title and title left of icon; a mode then overrides those frames.
void StackCell::configure(const QString& text, const QIcon& image, bool grid, std::optional<Mode> download)
{
    title = text;
    setToolTip(text);
    setAccessibleName(text);
    const int w = width();
    const int h = height();
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("StackCellIcon"));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAlignment(Qt::AlignCenter);
    label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("StackCellTitle"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPointSizeF(grid ? 11 : 13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    // Shortened in the middle, so the start and the end, such as a file's extension, stay
    // readable. The tooltip and the accessible name keep the full text.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, grid ? w : w - 63));
    // Frames are given with their origin at the bottom left, as laid out.
    auto place = [h](QWidget* view, const QRectF& r) {
        // Turns a frame measured from below into Qt's downward y. In a cell 78 high, the grid icon
        // at 29 with height 36 lands 78 - 29 - 36 = 13 points from the top, and the title at 55.
        view->setGeometry(QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()).toRect());
    };
    double side = grid ? 36 : 39;
    QRectF iconFrame = grid ? QRectF(std::floor((w - 36) / 2.0), 29, 36, 36) : QRectF(w - 45, 5, 39, 39);
    QRectF labelFrame = grid ? QRectF(0, 6, w, 17) : QRectF(7, 15, w - 63, 19);
    Qt::Alignment align = grid ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
    if (download) {
        switch (*download) {
        case Mode::list:
            side = 36;
            iconFrame = QRectF(9, (h - 36) / 2.0, 36, 36);
            labelFrame = QRectF(55, std::floor((h - 18) / 2.0), w - 67, 18);
            align = Qt::AlignLeft | Qt::AlignVCenter;
            break;
        case Mode::named:
            side = 60;
            iconFrame = QRectF((w - 60) / 2.0, 26, 60, 60);
            labelFrame = QRectF(4, 4, w - 8, 17);
            break;
        case Mode::icons:
            side = 74;
            iconFrame = QRectF((w - 74) / 2.0, (h - 74) / 2.0, 74, 74);
            label->hide();
            break;
        }
    }
    place(icon, iconFrame);
    // Kept because display() shrinks the icon's geometry to the picture. Fitting against the saved
    // square lets a second picture use the full room again.
    iconBox_ = icon->geometry();
    place(label, labelFrame);
    label->setAlignment(align);
    const qreal scale = devicePixelRatioF();
    QPixmap picture = image.pixmap(QSize(int(side), int(side)), scale);
    icon->setPixmap(picture);
}

void StackCell::display(const QImage& picture)
{
    if (!icon || picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    // Fitted into the icon's square keeping its proportions, centred, whole points.
    const QRectF box(iconBox_);
    // The smaller ratio wins, so both sides fit. A picture of 800 by 400 in a 60-point square gets
    // factor 0.075 and becomes 60 by 30. The lower bound of 1 keeps a very thin picture from
    // rounding to nothing.
    const double factor = std::min(box.height() / picture.height(), box.width() / picture.width());
    const double w = std::max(1.0, std::round(picture.width() * factor));
    const double h = std::max(1.0, std::round(picture.height() * factor));
    const QPointF centre = box.center();
    icon->setGeometry(int(std::round(centre.x() - w / 2)), int(std::round(centre.y() - h / 2)), int(w), int(h));
    const qreal scale = devicePixelRatioF();
    const QSize pixels(int(std::round(w * scale)), int(std::round(h * scale)));
    // Painted in device pixels, which is why the corner radius is multiplied by the scale. The
    // ratio is set on the pixmap after painting; set earlier, it would scale the drawing a second
    // time. The inner block ends the painter before the pixmap is used.
    QPixmap rounded(pixels);
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), 5 * scale, 5 * scale);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), picture);
    }
    rounded.setDevicePixelRatio(scale);
    icon->setPixmap(rounded);
}

// Folder members know their stack. Other cells find it through their window, and get null when
// that is not a DockStack.
DockStack* StackCell::folderOwner() const
{
    if (folder)
        return folder;
    return qobject_cast<DockStack*>(window());
}

void StackCell::extra()
{
    if (member && folder) {
        // A local pointer to the stack, checked again after the drag has ended.
        QPointer<DockStack> stack = folder;
        stack->endMemberDrag();
        if (stack->strip && stack->strip->controller)
            stack->strip->controller->extract({ *member }, stack->strip, std::nullopt);
        return;
    }
    if (!url)
        return;
    // Copied out before the stack closes, because the cell goes with it.
    const QString path = url->toLocalFile();
    if (DockStack* stack = folderOwner(); stack && stack->strip && stack->strip->controller)
        stack->strip->controller->closeStack();
    workspace().reveal({ path });
}

void StackCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PointerView::mousePressEvent(event);
        return;
    }
    dragging = false;
    // Having a value here is what marks a left press in progress; moves and releases without it
    // start nothing. Window coordinates are used for both the press and the moves, so they compare
    // directly.
    down = event->scenePosition();
}

void StackCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!down)
        return;
    const QPointF d = event->scenePosition() - *down;
    // A straight-line distance: a move of (3, 2) is about 3.6 and still a click, (3, 3) is about
    // 4.2 and a drag.
    const bool far = std::hypot(d.x(), d.y()) > dragDistance;
    if (folder) {
        if (!dragging && !far)
            return;
        // From here on moves are forwarded even when the pointer comes back near the press, so the
        // ghost keeps following it.
        dragging = true;
        const QPixmap image = icon ? icon->pixmap() : QPixmap();
        folder->dragMember(image, event->globalPosition());
        return;
    }
    if (dragging || !url || !far)
        return;
    dragging = true;
    QPointer<StackCell> self(this);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({ *url });
    drag->setMimeData(data);
    if (icon)
        drag->setPixmap(icon->pixmap());
    // exec() runs its own event loop until the drop, and the cell may be deleted meanwhile, so the
    // guard is checked before a field is touched. The press state is then cleared here rather than
    // left to a release event.
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
    if (!self)
        return;
    dragging = false;
    down.reset();
    // A drag that nothing accepted leaves the stack open for another try.
    if (done != Qt::IgnoreAction && folderOwner() && folderOwner()->strip && folderOwner()->strip->controller)
        folderOwner()->strip->controller->closeStack();
}

void StackCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PointerView::mouseReleaseEvent(event);
        return;
    }
    if (dragging) {
        if (member && folder)
            folder->returnMember(*member, event->globalPosition());
    } else if (down && rect().contains(event->position().toPoint()) && action) {
        // The action is copied and the press state cleared beforehand, because running it may take
        // down the stack with this cell. Nothing of the cell is used after the call.
        const std::function<void()> run = action;
        dragging = false;
        down.reset();
        run();
        return;
    }
    dragging = false;
    down.reset();
}

void StackCell::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    menu.addAction(member ? QStringLiteral("Aus Ordner nehmen") : QStringLiteral("Im Finder zeigen"));
    QPointer<DockStack> stack = folderOwner();
    // Tells the stack to ignore presses and keys while the menu is open, so choosing an item or
    // pressing Escape in the menu does not close the stack.
    if (stack)
        stack->memberMenu = true;
    QPointer<StackCell> self(this);
    // exec() also runs its own event loop, so both the stack and the cell are checked again before
    // use.
    QAction* chosen = menu.exec(event->globalPos());
    if (stack)
        stack->memberMenu = false;
    if (chosen && self)
        extra();
}

// --- the controller's one stack ---

namespace {

// The folders' stacks are these.
const Registration folderStacks([] {
    ShelfController::folderStack()
        = [](ShelfStrip* strip, const QString& key, const QRectF& anchor, const QList<ShortcutTool>& tools) {
              // folder() has filled and shown the stack by the time it is returned. No delete is
              // needed from the receiver: dismiss() leads to takeDown(), where the stack deletes
              // itself.
              auto* opened = new DockStack(strip, key, anchor);
              opened->folder(tools);
              return static_cast<QWidget*>(opened);
          };
});

} // namespace
