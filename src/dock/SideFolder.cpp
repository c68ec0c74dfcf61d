#include "dock/SideFolder.h"

#include "dock/DockTrash.h"
#include "dock/internal/Fade.h"

#include "dock/DockActionDrag.h"
#include "dock/DockDropView.h"
#include "dock/DockGlassFace.h"
#include "dock/DockHover.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/DockWidget.h"
#include "dock/FolderMove.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"
#include "platform/Motion.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QUuid>

#include <cmath>

namespace {

// Only file URLs of applications go into a group.
std::optional<QStringList> applications(const QMimeData* data, bool mustExist)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!SlotKey::isApplication(path) || (mustExist && !QFileInfo::exists(path)))
            return std::nullopt;
        paths.append(path);
    }
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

} // namespace

SideFolder* ShelfController::sideFolder(const QString& key) const
{
    for (ShelfStrip* strip : strips)
        if (strip)
            if (SideFolder* folder = strip->sideFolders.value(key))
                return folder;
    return nullptr;
}

bool ShelfController::accessoryShown(const QString& key) const
{
    const SideFolder* folder = sideFolder(key);
    return folder && folder->accessory;
}

SideFolder::SideFolder(ShelfStrip* strip, const QString& key, const QList<ShortcutTool>& tools,
    const StripLayout& layout, DockSurface* panel, QWidget* parent)
    : PointerView(parent)
    , strip(strip)
    , key(key)
    , tools(tools)
    , layout(layout)
    , panel(panel)
{
    const int side = int(std::round(layout.height));
    setGeometry(0, 0, side, side);
    setAcceptDrops(true);
    setAccessibleName(key);
    if (!tools.isEmpty()) {
        const double x = std::floor((layout.height - layout.step) * 0.5);
        auto* tile = new DockToolTile(strip, tools, x, layout, this);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        group = tile;
        QStringList titles;
        for (const ShortcutTool& tool : tools)
            titles.append(tool.title);
        setToolTip(titles.join(QStringLiteral(" · ")));
    } else {
        auto* icon = new RetinaIcon(this);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const double box = layout.icon;
        icon->setGeometry(QRectF((side - box) / 2, (side - box) / 2, box, box).toAlignedRect());
        if (key == SlotKey::downloads || key == SlotKey::trash) {
            // The same glyph as the dock's button.
            icon->hide();
            auto* glyph = new DockUtilityButton(strip, key, this);
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            glyph->setGeometry(icon->geometry());
            setToolTip(glyph->toolTip());
            if (key == SlotKey::trash) {
                drawer = icon;
                glyph->showTrash(std::nullopt);
            }
        } else if (SlotKey::isApplication(key) && strip && strip->controller) {
            ShelfItem item;
            item.url = QUrl::fromLocalFile(key);
            icon->usesAppCanvas = true;
            icon->setIcon(strip->controller->icon(item));
            setToolTip(workspace().applicationName(key));
        } else {
            icon->setIcon(QFileIconProvider().icon(QFileInfo(key)));
            setToolTip(QFileInfo(key).fileName());
        }
    }
    setAccessibleName(toolTip());
    enter = [this] {
        if (this->strip && this->strip->lens)
            this->strip->lens->begin(this, this->strip, std::nullopt);
    };
    leave = [this] {
        if (this->strip && this->strip->lens)
            this->strip->lens->clear();
    };
}

SideFolder::~SideFolder() = default;

QRectF SideFolder::screenFrame() const
{
    const QWidget* top = window();
    const QPointF origin = top->geometry().topLeft();
    return QRectF(origin + QPointF(x(), y()), QSizeF(size()));
}

void SideFolder::shift(double by, bool animated)
{
    // The parting moves the cell inside its panel (y grows downwards there); the
    // panel keeps its frame.
    const QPoint target(rest.x(), int(std::round(rest.y() - by)));
    if (!animated) {
        move(target);
        return;
    }
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(140);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideFolder::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (!strip)
            return;
        // The menu's actions rebuild the sides and with them this folder: it
        // belongs to no view.
        auto* menu = new QMenu;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto* move = new FolderMove(strip, key);
        move->setParent(menu);
        fillMenu(menu, move);
        move->track(event, this, menu);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (strip && strip->lens)
        strip->lens->clear();
    dragOrigin = event->globalPosition();
    event->accept();
}

void SideFolder::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragOrigin || !strip)
        return;
    const QPointF point = event->globalPosition();
    if (!dragging) {
        const QPointF moved = point - *dragOrigin;
        if (std::hypot(moved.x(), moved.y()) <= 5)
            return;
        dragging = true;
        if (strip->controller)
            strip->controller->closeStack();
        strip->busy = true;
        QPixmap image = group ? group->grab() : grab();
        strip->beginGhost(image, key);
        fade(this, 0.3);
    }
    strip->moveGhost(point);
    if (!strip->controller)
        return;
    for (ShelfStrip* each : std::as_const(strip->controller->strips)) {
        if (!each || !each->panel)
            continue;
        if (each->inZone(point)) {
            if (!each->panel->isVisible()) {
                each->panel->show();
                each->panel->raise();
                each->exitSoon();
            }
            each->previewInsertion(each->insertion(each->panel->mapFromGlobal(point).x()));
        } else {
            each->previewInsertion(std::nullopt);
        }
    }
}

void SideFolder::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragOrigin)
        return;
    dragOrigin.reset();
    const QPointF point = event->globalPosition();
    if (dragging) {
        dragging = false;
        if (strip)
            strip->busy = false;
        fade(this, 1);
        // The drop rebuilds the sides and with them this folder: nothing of it is
        // touched after.
        finishTransfer(point, event->modifiers().testFlag(Qt::AltModifier));
        return;
    }
    if (rect().contains(event->position().toPoint()))
        click(event->modifiers());
}

void SideFolder::click(Qt::KeyboardModifiers modifiers)
{
    QPointer<ShelfStrip> on = strip;
    if (!on || !on->controller)
        return;
    ShelfController& c = *on->controller;
    const bool utility = key == SlotKey::downloads || key == SlotKey::trash;
    if (modifiers.testFlag(Qt::AltModifier) && !DockPrefs::dockWidgetsOff.value() && !utility) {
        c.expand(key, on, false);
        return;
    }
    if (tools.size() == 1) {
        c.launchTool(tools.first(), on);
        return;
    }
    if (tools.size() > 1 && group) {
        c.openTools(group);
        return;
    }
    if (key == SlotKey::downloads) {
        // The downloads stack opens beside this folder.
        c.openDownloads(on, this);
        return;
    }
    if (key == SlotKey::trash) {
        c.closeStack();
        if (c.trash)
            c.trash->open();
        return;
    }
    workspace().openFile(key);
}

void SideFolder::finishTransfer(const QPointF& point, bool separate)
{
    QPointer<ShelfStrip> on = strip;
    if (!on)
        return;
    const QString slot = key;
    on->finishGhost();
    QPointer<ShelfController> controller = on->controller.data();
    if (!controller)
        return;
    for (ShelfStrip* each : std::as_const(controller->strips)) {
        if (!each)
            continue;
        each->previewInsertion(std::nullopt);
        each->exitSoon();
    }
    // 1. Into (or within) the group under the pointer.
    if (controller->moveToSide({ slot }, point, nullptr))
        return;
    // 2. Back into the dock under the pointer.
    for (ShelfStrip* each : std::as_const(controller->strips)) {
        if (!each || !each->panel || !each->inZone(point))
            continue;
        const double x = each->panel->mapFromGlobal(point).x();
        QStringList order = each->slots;
        order.removeAll(slot);
        const int index = std::clamp(each->insertion(x), 0, int(order.size()));
        order.insert(index, slot);
        const QString segment = separate ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                         : each->segment(x, std::nullopt).value_or(SlotKey::mainSegment);
        controller->forgetFolder(slot);
        each->applyOrder(order, segment, slot, true);
        return;
    }
    // 3. Another place at an edge, as a lone folder.
    const std::optional<ScreenInfo> screen = Screens::containing(screens().screens(), point);
    if (!screen)
        return;
    const double reach = std::max(layout.height, 64.0);
    if (point.x() - screen->frame.left() < reach || screen->frame.right() - point.x() < reach)
        on->dockAtSide({ slot }, point);
}

void SideFolder::fillMenu(QMenu* menu, QObject* keepAlive)
{
    if (auto* move = qobject_cast<FolderMove*>(keepAlive))
        move->addOptions(menu);
    if (!strip || !strip->controller)
        return;
    if (const std::optional<WidgetSource> source = strip->source(key))
        source->menu(menu);
    QPointer<SideFolder> self(this);
    const FolderAnchor anchor = strip->controller->folderAnchors().value(key);
    if (anchor.segment) {
        const QString segment = *anchor.segment;
        QAction* back = menu->addAction(QStringLiteral("Ganzes Segment zurück ins Dock"));
        QObject::connect(back, &QAction::triggered, menu, [self, segment] {
            if (self)
                self->restoreSegment(segment);
        });
        menu->addSeparator();
    }
    if (tools.size() > 1) {
        QAction* dissolve = menu->addAction(QStringLiteral("Ordner auflösen"));
        QObject::connect(dissolve, &QAction::triggered, menu, [self] {
            if (self)
                self->split();
        });
    }
}

void SideFolder::restoreSegment(const QString& segment)
{
    if (!strip || !strip->controller)
        return;
    ShelfController* c = strip->controller;
    QStringList keys;
    const QMap<QString, FolderAnchor> anchors = c->folderAnchors();
    for (auto it = anchors.cbegin(); it != anchors.cend(); ++it)
        if (it->segment == segment)
            keys.append(it.key());
    c->placeSide(keys, std::nullopt);
}

void SideFolder::split()
{
    if (!strip || !strip->controller)
        return;
    ShelfController* c = strip->controller;
    QStringList ids;
    for (const ShortcutTool& tool : std::as_const(tools))
        ids.append(tool.id);
    c->forgetFolder(key);
    c->editTools([ids](DockGroups& groups) { groups.split(ids); });
}

QStringList SideFolder::fileURLs(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(QDir::cleanPath(url.toLocalFile()));
    return paths;
}

Qt::DropAction SideFolder::answer(const QMimeData* data, const QObject* source, Qt::DropActions offered)
{
    dropOperation = Qt::IgnoreAction;
    inserting = false;
    if (!strip || !data)
        return Qt::IgnoreAction;
    if (data->hasFormat(DockQuickAction::pasteType())) {
        // A quick action goes into the group, as an application would.
        if (!DockQuickAction::read(data, source))
            return Qt::IgnoreAction;
    } else if (fileURLs(data).isEmpty()) {
        return Qt::IgnoreAction;
    } else if (key == SlotKey::downloads || key == SlotKey::trash) {
        // Files go into the folder itself: moved to the Trash, copied into the downloads.
        dropOperation = ShelfStrip::dropAction(key);
        return dropOperation;
    } else if (!applications(data, false)) {
        return Qt::IgnoreAction;
    } else if (offered.testFlag(Qt::LinkAction)) {
        dropOperation = Qt::LinkAction;
    }
    inserting = true;
    if (dropOperation == Qt::IgnoreAction)
        dropOperation = Qt::CopyAction;
    return dropOperation;
}

bool SideFolder::take(const QPointF& point, const QMimeData* data, const QObject* source)
{
    if (!strip || !strip->controller)
        return false;
    QPointer<ShelfStrip> on = strip;
    ShelfController* c = on->controller;
    c->indicateSide(std::nullopt);
    if (data && data->hasFormat(DockQuickAction::pasteType())) {
        const std::optional<QString> id = DockQuickAction::read(data, source);
        if (!id)
            return false;
        const QString tool = *id;
        QPointer<ShelfController> controller(c);
        // The drop rebuilds the sides and with them this folder.
        return c->moveToSide({ SlotKey::tool(tool) }, point, [controller, tool] {
            if (controller)
                controller->prepareQuickAction(tool);
        });
    }
    if (key == SlotKey::downloads || key == SlotKey::trash) {
        const QStringList files = fileURLs(data);
        if (files.isEmpty())
            return false;
        on->dropFiles(files, key);
        return true;
    }
    const std::optional<QStringList> paths = applications(data, true);
    if (!paths || !inserting)
        return false;
    QList<QUrl> urls;
    for (const QString& path : *paths)
        urls.append(QUrl::fromLocalFile(path));
    return c->moveToSide(*paths, point, [on, urls] {
        if (on && on->controller)
            on->controller->addPins(urls, on->slots.size(), on->slots);
    });
}

void SideFolder::dragEnterEvent(QDragEnterEvent* event)
{
    const Qt::DropAction operation = answer(event->mimeData(), event->source(), event->possibleActions());
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
    if (inserting && strip && strip->controller)
        strip->controller->indicateSide(mapToGlobal(event->position()));
}

void SideFolder::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropOperation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    if (inserting && strip && strip->controller)
        strip->controller->indicateSide(mapToGlobal(event->position()));
    event->setDropAction(dropOperation);
    event->accept();
}

void SideFolder::dragLeaveEvent(QDragLeaveEvent*)
{
    if (strip && strip->controller)
        strip->controller->indicateSide(std::nullopt);
}

void SideFolder::dropEvent(QDropEvent* event)
{
    const Qt::DropAction operation = dropOperation;
    if (take(mapToGlobal(event->position()), event->mimeData(), event->source())) {
        event->setDropAction(operation);
        event->accept();
    } else {
        event->ignore();
    }
}

void SideFolder::showAccessory()
{
    if (accessory || !strip)
        return;
    const std::optional<WidgetSource> source = strip->source(key);
    if (!source)
        return;
    const QRectF r = screenFrame();
    QRectF area = strip->screenInfo.visibleFrame;
    if (panel)
        if (const std::optional<ScreenInfo> on = Screens::containing(screens().screens(), r.center()))
            area = on->visibleFrame;
    const double icon = layout.icon;
    const double i = std::round(icon * 0.8125);
    const double width = source->bundle == WidgetIdentity::clock ? 122 : 208;
    const double height = std::min(std::max(i, 22.0), icon - 2);
    const double radius = 0.26 * (i >= 22 ? std::min(i, icon - 2) : std::min(22.0, icon - 2));
    // Beside the folder, on the side towards the middle of the screen.
    const bool toRight = r.center().x() <= area.center().x();
    const double x = toRight ? r.right() + 5 : r.left() - width - 5;
    const double y = r.center().y() - height / 2;

    auto* surface = new DockSurface(2);
    const QRect frame = QRectF(x, y, width, height).toAlignedRect();
    auto* content = new DockDropView(nullptr, surface);
    content->setGeometry(0, 0, frame.width(), frame.height());
    new DockGlassFace(QRectF(content->rect()), radius, true, false, content);
    auto* visibility = new WidgetVisibility(surface);
    auto* widget = new DockWidget(*source, false, visibility, content);
    widget->setGeometry(8, 0, std::max(frame.width() - 16, 1), frame.height());
    accessory = surface;
    if (reduceMotion()) {
        surface->setGeometry(frame);
        surface->show();
        surface->raise();
        return;
    }
    // It slides out of the folder while it fades in.
    surface->setGeometry(frame.translated(toRight ? -10 : 10, 0));
    surface->setWindowOpacity(0);
    surface->show();
    surface->raise();
    auto* slide = new QPropertyAnimation(surface, "pos", surface);
    slide->setDuration(160);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(frame.topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* appear = new QPropertyAnimation(surface, "windowOpacity", surface);
    appear->setDuration(160);
    appear->setEasingCurve(QEasingCurve::OutCubic);
    appear->setEndValue(1.0);
    appear->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideFolder::closeAccessory()
{
    if (!accessory)
        return;
    DockSurface* surface = accessory;
    accessory = nullptr;
    DockPointer::clear(surface);
    surface->hide();
    surface->deleteLater();
}

QPointF SideFolder::restMiddle() const
{
    const QWidget* top = window();
    return top->geometry().topLeft() + QPointF(rest) + QPointF(width() / 2.0, height() / 2.0);
}
