#include "dock/DockToolTile.h"
#include "dock/FolderMove.h"
#include "dock/internal/Fade.h"

#include "agents/api/Chat.h"
#include "dock/DockArtwork.h"
#include "dock/DockGlassFace.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/DragViews.h"
#include "panel/Model.h"
#include "slack/SlackConnection.h"
#include "slack/SlackInbox.h"

#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace DockToolGrid {

double plateSide(double icon)
{
    return std::min(std::max(std::round(icon * 0.8125), 22.0), icon - 2);
}

QList<QRectF> members(int n, double plate)
{
    QList<QRectF> frames;
    if (n <= 1) {
        frames.append(QRectF(0, 0, plate, plate));
        return frames;
    }
    const int c = n < 5 ? 2 : 3;
    const int r = (n + c - 1) / c;
    const double u = 0.78 * plate / c;
    // In y-up terms the top row's top is at v; rows go down from there.
    const double v = (plate + u * std::min(r, c)) / 2;
    for (int i = 0; i < std::min(n, 9); ++i) {
        const double x = 0.11 * plate + u * (i % c);
        const double yUp = v - u * (i / c + 1);
        frames.append(QRectF(x, plate - yUp - u, u, u).adjusted(1.2, 1.2, -1.2, -1.2));
    }
    return frames;
}

QRectF dot(const QRectF& plate, const QSizeF& tile)
{
    const double d = std::min(std::max(std::ceil(plate.width() * 0.25), 6.0), 12.0);
    const double x = std::min(plate.right() - d + 2, tile.width() - d - 1);
    // y-up: min(plate.maxY − d + 2, height − d − 1) is the dot's bottom edge.
    const double bottomUp = std::min((tile.height() - plate.top()) - d + 2, tile.height() - d - 1);
    return QRectF(x, tile.height() - bottomUp - d, d, d);
}

} // namespace DockToolGrid

DockToolBadge DockToolBadge::make(const QStringList& titles, int approvals, bool working, int unread)
{
    DockToolBadge badge;
    QStringList parts = titles;
    if (approvals > 0)
        parts.append(QString::number(approvals) + QStringLiteral(" Freigaben offen"));
    if (working)
        parts.append(QStringLiteral("Agent arbeitet"));
    if (unread > 0)
        parts.append(QString::number(unread) + QStringLiteral(" ungelesen"));
    badge.tooltip = parts.join(QStringLiteral(" · "));
    badge.tone = approvals > 0 ? Tone::orange : unread > 0 ? Tone::red : working ? Tone::blue : Tone::none;
    return badge;
}

QColor DockToolBadge::colour() const
{
    switch (tone) {
    case Tone::orange:
        return QColor(255, 149, 0);
    case Tone::red:
        return QColor(255, 59, 48);
    case Tone::blue:
        return QColor(0, 122, 255);
    case Tone::none:
        break;
    }
    return {};
}

namespace {

// A member icon on the plate.
class ToolIcon : public QWidget {
public:
    ToolIcon(const QIcon& icon, QWidget* parent)
        : QWidget(parent)
        , icon_(icon)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

private:
    QIcon icon_;
};

// The activity dot.
class ToolDot : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(QPen(palette().color(QPalette::Window), 1.2));
        painter.drawEllipse(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6));
    }
};

} // namespace

DockToolTile::DockToolTile(
    ShelfStrip* strip, const QList<ShortcutTool>& tools, double x, const StripLayout& layout, QWidget* parent)
    : PointerView(parent)
    , strip(strip)
    , tools(tools)
{
    setGeometry(QRectF(x, 0, layout.step, layout.height).toAlignedRect());
    const double p = DockToolGrid::plateSide(layout.icon);
    const QRectF plateFrame((layout.step - p) / 2, (layout.height - p) / 2, p, p);
    auto* face = new DockGlassFace(plateFrame, 0.26 * p, false, false, this);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    plate = face;
    const QList<QRectF> cells = DockToolGrid::members(int(tools.size()), p);
    for (qsizetype i = 0; i < cells.size() && i < tools.size(); ++i) {
        auto* icon = new ToolIcon(DockArtwork::toolImage(tools.at(i)), face);
        icon->setGeometry(cells.at(i).toAlignedRect());
    }
    auto* mark = new ToolDot(this);
    mark->setGeometry(DockToolGrid::dot(plateFrame, size()).toAlignedRect());
    mark->hide();
    dot = mark;
    updateBadge();
}

QStringList DockToolTile::ids() const
{
    QStringList list;
    for (const ShortcutTool& tool : tools)
        list.append(tool.id);
    return list;
}

QString DockToolTile::key() const
{
    return tools.isEmpty() ? QString() : SlotKey::tool(tools.first().id);
}

void DockToolTile::updateBadge()
{
    const QStringList list = ids();
    int approvals = 0;
    bool working = false;
    int unread = 0;
    Model* model = strip && strip->controller ? strip->controller->model : nullptr;
    if (model && list.contains(QStringLiteral("quarn")))
        for (const Chat& chat : model->chats()) {
            approvals += chat.status == QLatin1String("blocked") ? 1 : 0;
            working = working || chat.status == QLatin1String("working");
        }
    if (model && list.contains(QStringLiteral("slack")) && model->slack && model->slack->inbox)
        unread = model->slack->inbox->unread();
    QStringList titles;
    for (const ShortcutTool& tool : tools)
        titles.append(tool.title);
    showBadge(DockToolBadge::make(titles, approvals, working, unread));
}

void DockToolTile::showBadge(const DockToolBadge& badge)
{
    if (auto* mark = static_cast<ToolDot*>(dot.data())) {
        mark->colour = badge.colour();
        mark->setVisible(badge.tone != DockToolBadge::Tone::none);
        mark->update();
    }
    setToolTip(badge.tooltip);
    setAccessibleName(badge.tooltip);
}

void DockToolTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        rightPress(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        PointerView::mousePressEvent(event);
        return;
    }
    if (strip) {
        // A widget animation still running ends at once.
        std::function<void()> finish = std::exchange(strip->finishMotion, {});
        strip->cancelMotion();
        if (finish)
            finish();
        strip->waiting.cancel();
        if (strip->controller)
            strip->controller->closePreview();
        strip->busy = true;
    }
    origin = event->scenePosition();
    dragging = false;
    fade(this, 0.65);
    event->accept();
}

void DockToolTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!origin || !strip)
        return;
    if (!dragging) {
        const QPointF moved = event->scenePosition() - *origin;
        if (std::hypot(moved.x(), moved.y()) <= 5)
            return;
        dragging = true;
        if (strip->controller)
            strip->controller->closeStack();
        const QIcon image
            = tools.size() == 1 ? DockArtwork::toolImage(tools.first()) : QIcon::fromTheme(QStringLiteral("folder"));
        strip->beginGhost(image.pixmap(64, 64), key());
    }
    strip->dragAt(event->globalPosition(), ids(), true, event->modifiers().testFlag(Qt::AltModifier));
}

void DockToolTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !origin) {
        PointerView::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = dragging;
    origin = std::nullopt;
    dragging = false;
    fade(this, 1);
    QPointer<ShelfStrip> on = strip;
    if (!on)
        return;
    on->busy = false;
    const QPointF point = event->globalPosition();
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    // The drop or the launch may rebuild the strip and with it this tile.
    const QList<ShortcutTool> mine = tools;
    const QStringList dragIds = ids();
    const QString slot = key();
    QPointer<ShelfController> controller = on->controller.data();
    if (dragged) {
        const double x = on->panel ? on->panel->mapFromGlobal(point).x() : 0;
        const std::optional<QString> target = alt ? std::nullopt : on->groupTarget(point, dragIds);
        if (on->finishBottomDrag(point)) {
            // The hold beside the dock took the drop.
        } else if (target && controller) {
            controller->combine(dragIds, *target, on);
        } else if (controller && controller->moveToSide({ slot }, point, nullptr)) {
            // Into the side group under the pointer.
        } else if (on && on->inZone(point)) {
            on->moveSlot(slot, x, alt);
        } else if (controller) {
            controller->editTools([dragIds](DockGroups& groups) { groups.remove(dragIds); });
        }
    } else if (rect().contains(mapFromGlobal(point).toPoint()) && controller) {
        if (expandsWidget(event->modifiers()) && !DockPrefs::dockWidgetsOff.value())
            controller->expand(slot, on, false);
        else if (mine.size() == 1)
            controller->launchTool(mine.first(), on);
        else
            controller->openTools(this);
    }
    if (on)
        on->exitSoon();
}

QMenu* DockToolTile::contextMenu(FolderMove* move)
{
    auto* menu = new QMenu;
    if (strip && window() == strip->panel.data())
        strip->segmentMenu(menu, key());
    if (move)
        move->addOptions(menu);
    if (strip)
        if (const std::optional<WidgetSource> source = strip->source(key()))
            source->menu(menu);
    QPointer<DockToolTile> self(this);
    if (tools.size() > 1)
        connect(menu->addAction(QStringLiteral("Ordner auflösen")), &QAction::triggered, menu, [self] {
            if (self)
                self->split();
        });
    connect(menu->addAction(QStringLiteral("Aus Dock entfernen")), &QAction::triggered, menu, [self] {
        if (self)
            self->unpin();
    });
    return menu;
}

void DockToolTile::rightPress(QMouseEvent* event)
{
    if (!strip)
        return;
    strip->waiting.cancel();
    if (strip->controller)
        strip->controller->closePreview();
    strip->busy = true;
    // In the segmented look the slot can also go to a screen side, by the menu or
    // by dragging with the right button.
    FolderMove* move = strip->sections.look == DockLook::segmented ? new FolderMove(strip, key()) : nullptr;
    QMenu* menu = contextMenu(move);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("dockTileMenu"));
    QPointer<ShelfStrip> on = strip;
    // The menu goes when it closed, or unshown when the right button dragged.
    connect(menu, &QObject::destroyed, strip, [on] {
        if (!on)
            return;
        on->busy = false;
        on->exitSoon();
    });
    if (move) {
        move->setParent(menu);
        move->track(event, this, menu);
        return;
    }
    menu->popup(event->globalPosition().toPoint());
}

void DockToolTile::split()
{
    if (strip && strip->controller)
        strip->controller->extract(ids(), strip, std::nullopt);
}

void DockToolTile::unpin()
{
    if (!strip || !strip->controller)
        return;
    const QStringList gone = ids();
    strip->controller->editTools([gone](DockGroups& groups) { groups.remove(gone); });
}

void DockToolTile::showTarget(bool on)
{
    if (!on) {
        if (ring_)
            ring_->hide();
        return;
    }
    if (!ring_ && plate)
        ring_ = new TargetRing(plate->radius(), this);
    if (!ring_)
        return;
    ring_->setGeometry(plate->geometry());
    ring_->show();
    ring_->raise();
}

bool DockToolTile::targeted() const
{
    return ring_ && !ring_->isHidden();
}
