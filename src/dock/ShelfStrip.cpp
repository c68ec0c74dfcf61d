#include "dock/ShelfStrip.h"

#include "dock/DividerDrag.h"
#include "dock/DockGlassFace.h"
#include "dock/DockHover.h"
#include "dock/DockPaths.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockSearchPin.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/DockTrash.h"
#include "dock/PointerViews.h"
#include "dock/ShelfController.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "dock/WidgetPlan.h"
#include "dock/internal/HoverViews.h"
#include "dock/internal/StripViews.h"
#include "panel/views/SearchBox.h"

#include <QFont>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {
// The dock's level offsets over the system dock's.
constexpr int stripLevel = 1;
} // namespace

ShelfStrip::ShelfStrip(ShelfController* owner, const ScreenInfo& on)
    : QObject(owner)
{
    dock_ = std::make_unique<DockSurface>(stripLevel, this);
    edge_ = std::make_unique<DockSurface>(stripLevel, this);
    dock_->setObjectName(QStringLiteral("dockStrip"));
    edge_->setObjectName(QStringLiteral("dockEdge"));
    dock_->setWindowTitle(QStringLiteral("Delvane Dock"));
    edge_->setWindowTitle(QStringLiteral("Delvane Dock"));
    panel = dock_.get();
    controller = owner;
    lens = std::make_unique<DockHover>();
    screen = on.name;
    screenInfo = on;
    populate();

    if (DockPrefs::shelfHide.value()) {
        // Nearly clear, so that it takes the pointer and shows nothing.
        edge_->setAttribute(Qt::WA_TranslucentBackground, false);
        QPalette palette = edge_->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.01));
        edge_->setPalette(palette);
        edge_->setWindowOpacity(0.01);
        auto* area = new PointerView(edge_.get());
        area->setGeometry(edge_->rect());
        QPointer<ShelfStrip> self(this);
        area->enter = [self] {
            if (!self || !self->dock_ || self->dock_->isVisible())
                return;
            self->dock_->show();
            self->dock_->raise();
            self->exitSoon();
        };
        area->leave = [self] {
            if (self)
                self->exitSoon();
        };
        edge_->show();
    } else {
        dock_->show();
    }
}

ShelfStrip::ShelfStrip() = default;
ShelfStrip::~ShelfStrip() = default;

DockIslands* ShelfStrip::islands() const
{
    return islands_.data();
}

void ShelfStrip::updateTiles()
{
    if (!controller)
        return;
    for (const QPointer<QWidget>& view : std::as_const(tiles)) {
        auto* tile = qobject_cast<ShelfTile*>(view.data());
        if (!tile || tile->index < 0 || tile->index >= controller->items.size())
            continue;
        tile->item = controller->items.at(tile->index);
        tile->badge();
    }
}

QRectF ShelfStrip::dockFrame(double width) const
{
    const double margin = controller && controller->style ? controller->style->margin : 0;
    return DockLayout::dockFrame(sections.look, screenInfo.frame, margin, layout ? layout->height : 0, width);
}

double ShelfStrip::styleMargin() const
{
    return DockLayout::styleMargin(sections.look, controller && controller->style ? controller->style->margin : 0);
}

QRectF ShelfStrip::toView(const QRectF& rect) const
{
    const double height = dock_ ? dock_->height() : (layout ? layout->height : 0);
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

void ShelfStrip::populate()
{
    if (!controller || !dock_ || !controller->style)
        return;
    ShelfController& c = *controller;

    // 1. Nothing hovered or previewed survives a rebuild.
    c.closePreview();
    if (lens)
        lens->clear();
    hovered.reset();
    waiting.cancel();

    // 2., 3. The size, the side of the search field, the screen.
    const double size = c.liveSize.value_or(DockPrefs::shelfSize.value());
    searchRight = DockPrefs::shelfRight.value();

    // 5.–7. The tools and the applications in the saved order.
    const QStringList order = DockPrefs::shelfOrder.value();
    const QMap<QString, QString> assignments = DockPrefs::shelfSegments.value();
    const QList<QList<ShortcutTool>> shortcuts = c.shortcuts();
    QMap<QString, QList<ShortcutTool>> toolsOf;
    QStringList toolKeys;
    QSet<QString> folders;
    for (const QList<ShortcutTool>& tools : shortcuts) {
        const QString key = SlotKey::tool(tools.first().id);
        if (toolsOf.contains(key))
            continue;
        toolsOf.insert(key, tools);
        toolKeys.append(key);
        if (tools.size() > 1)
            folders.insert(key);
    }
    // Applications in a tool folder show there, not as tiles of their own.
    QSet<QString> inFolders;
    for (const QList<ShortcutTool>& tools : shortcuts)
        for (const ShortcutTool& tool : tools)
            if (SlotKey::isApplication(tool.id))
                inFolders.insert(tool.id);
    QStringList apps;
    apps.reserve(c.items.size());
    for (const ShelfItem& item : std::as_const(c.items))
        if (!inFolders.contains(item.path()))
            apps.append(item.path());
    slots = DockPaths::sequence(order, toolKeys, apps);
    extraQuarnSlot = false;
    addQuarnSlot(toolsOf);

    // 12., 13. The final order and its segments.
    slots = DockSections::ordered(slots, order, assignments);
    // The slots that stand at a screen side are left out of the strip.
    const QSet<QString> aside = arrangeFolders(slots, shortcuts, size);
    if (!aside.isEmpty())
        slots.removeIf([&aside](const QString& key) { return aside.contains(key); });
    sections = DockSections(slots, folders, assignments, c.look());

    // 14. The width plan; the old containers go with the old views.
    const WidgetPlan plan = widgetPlan(size);
    cancelMotion();
    reveals.clear();
    widgetFrames.clear();
    layout = plan.layout;

    // 15. The panel and a new view tree.
    const QRectF frame = dockFrame(layout->width + plan.extra() + sections.extra());
    dock_->setGeometry(frame.toAlignedRect());
    if (islands_) {
        islands_->hide();
        islands_->deleteLater();
    }
    auto* view = new DockIslands(dock_.get());
    islands_ = view;
    auto* body = new DockDropView(this, view);
    view->body = body;
    body_ = body;
    view->setGeometry(dock_->rect());
    body->setGeometry(view->rect());
    auto* hit = new PointerView(body);
    hit->setGeometry(body->rect());
    hit->leave = [this] { exitSoon(); };

    // 16. One view per slot.
    tiles.clear();
    toolTiles.clear();
    // The views the gap shifted are gone with the old tree.
    hoverOffsets.clear();
    previewGap = std::nullopt;
    downloadsButton = nullptr;
    trashButton = nullptr;
    trashBadge = nullptr;
    for (const QString& key : std::as_const(slots)) {
        if (DockUtility::isUtility(key)) {
            auto* button = new DockUtilityButton(this, key, body);
            if (key == SlotKey::downloads) {
                downloadsButton = button;
            } else {
                trashButton = button;
                auto* badge = new QLabel(body);
                badge->hide();
                trashBadge = badge;
            }
            continue;
        }
        if (const auto tools = toolsOf.constFind(key); tools != toolsOf.constEnd()) {
            toolTiles.append(new DockToolTile(this, *tools, 0, *layout, body));
            continue;
        }
        for (int index = 0; index < c.items.size(); ++index) {
            const ShelfItem& item = c.items.at(index);
            if (item.path() != key)
                continue;
            auto* tile = new ShelfTile(this, item, index, QRectF(0, 0, layout->step, layout->height), body);
            tile->fit(DockLayout::tileIcon(layout->icon));
            watchTile(tile);
            tiles.append(tile);
            break;
        }
    }

    // 18., 19. The divider and the search field.
    auto* line = new ShelfDivider(body);
    line->strip = this;
    divider = line;
    buildSearch(body);

    // 17. The containers of the expanded widgets.
    for (auto it = plan.widths.cbegin(); it != plan.widths.cend(); ++it)
        if (const std::optional<WidgetSource> from = source(it.key()))
            reveals.emplace(it.key(), std::make_unique<DockReveal>(*from, this, it.value(), body));

    // 20. Everything in its place.
    placeDock(plan.widths, layout->search);

    // 21. The Trash's last count.
    showTrash(c.trash ? c.trash->count : std::nullopt);

    // The input strip's new field shows the launcher's query.
    if (c.inputStrip == this)
        c.updateQuery();

    // 24. The auto-hide edge follows the panel.
    if (DockPrefs::shelfHide.value()) {
        edge_->setGeometry(
            QRectF(frame.x(), screenInfo.frame.bottom() - styleMargin(), frame.width(), styleMargin()).toAlignedRect());
        for (QWidget* child : edge_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(edge_->rect());
    }
    view->show();
}

QWidget* ShelfStrip::tile(const QString& key) const
{
    if (key.startsWith(SlotKey::toolPrefix)) {
        for (const QPointer<DockToolTile>& view : toolTiles)
            if (view && view->key() == key)
                return view;
        return nullptr;
    }
    for (const QPointer<QWidget>& view : tiles) {
        auto* tile = qobject_cast<ShelfTile*>(view.data());
        if (tile && tile->item.path() == key)
            return tile;
    }
    return nullptr;
}

QList<QWidget*> ShelfStrip::parts(const QString& key) const
{
    QList<QWidget*> list;
    if (key == SlotKey::downloads) {
        if (downloadsButton)
            list.append(downloadsButton);
    } else if (key == SlotKey::trash) {
        if (trashButton)
            list.append(trashButton);
        if (trashBadge)
            list.append(trashBadge);
    } else if (QWidget* view = tile(key)) {
        list.append(view);
    }
    return list;
}

void ShelfStrip::placeDock(const QMap<QString, double>& widths, double searchWidth)
{
    if (!layout || !islands_ || !dock_)
        return;
    DockLayout::Strip input;
    input.look = sections.look;
    input.screen = screenInfo.frame;
    input.margin = controller && controller->style ? controller->style->margin : 0;
    input.layout = *layout;
    input.sections = sections;
    input.slots = slots;
    input.searchRight = searchRight;
    const DockLayout::Placement placed = DockLayout::place(input, widths, searchWidth);

    // The panel keeps its bottom edge.
    const QRectF now = QRectF(dock_->geometry());
    const QRectF wanted(
        placed.frame.x(), now.bottom() - placed.frame.height(), placed.frame.width(), placed.frame.height());
    if (now != wanted) {
        dock_->setGeometry(wanted.toAlignedRect());
        islands_->setGeometry(dock_->rect());
        if (QWidget* body = body_.data())
            if (QWidget* hit = body->findChild<PointerView*>(QString(), Qt::FindDirectChildrenOnly))
                hit->setGeometry(body->rect());
        if (DockPrefs::shelfHide.value() && edge_) {
            edge_->setGeometry(
                QRectF(wanted.x(), screenInfo.frame.bottom() - styleMargin(), wanted.width(), styleMargin())
                    .toAlignedRect());
            for (QWidget* child : edge_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                child->setGeometry(edge_->rect());
        }
    }

    startX = placed.startX;
    slotEdges = placed.slotEdges;
    widgetFrames = placed.widgetFrames;
    for (const QString& key : std::as_const(slots)) {
        if (DockUtility::isUtility(key)) {
            QAbstractButton* button = key == SlotKey::downloads ? downloadsButton.data() : trashButton.data();
            if (!button)
                continue;
            button->setGeometry(toView(placed.buttons.value(key)).toAlignedRect());
            if (key == SlotKey::trash && trashBadge)
                trashBadge->move(button->geometry().right() + 1 - trashBadge->width(), trashBadge->y());
            continue;
        }
        if (QWidget* view = tile(key))
            view->move(int(std::round(placed.tileX.value(key))), int(std::round(dock_->height() - view->height())));
    }
    for (const auto& entry : reveals)
        entry.second->place(placed.tileX.value(entry.first), widths.value(entry.first));
    if (divider) {
        divider->setGeometry(toView(placed.divider).toAlignedRect());
        divider->setVisible(!placed.dividerHidden);
    }
    searchFrame = placed.searchFrame;
    const QRect searchRect = toView(searchFrame).toAlignedRect();
    if (searchPlate)
        searchPlate->setGeometry(searchRect);
    if (searchHit)
        searchHit->setGeometry(searchRect);
    placeSearchContents();
    layoutIslands();
}

void ShelfStrip::placeSearchContents()
{
    const double fieldHeight = field ? field->sizeHint().height() : 0;
    const DockLayout::SearchContents contents = DockLayout::searchContents(searchFrame, fieldHeight);
    if (searchGlyph && searchGlyph->geometry() != contents.glyph.toAlignedRect())
        searchGlyph->setGeometry(contents.glyph.toAlignedRect());
    if (searchPin) {
        searchPin->setGeometry(toView(contents.pin).toAlignedRect());
        searchPin->setHidden(contents.pinHidden);
    }
    if (field) {
        const QRect rect = toView(contents.field).toAlignedRect();
        if (field->geometry() != rect)
            field->setGeometry(rect);
        field->setVisible(contents.fieldAlpha > 0);
    }
}

void ShelfStrip::layoutIslands()
{
    if (!islands_ || !layout)
        return;
    DockIslands& view = *islands_;
    const QList<QRectF> frames = sections.frames(QRectF(0, 0, view.width(), view.height()), slotEdges, searchFrame);
    const double radius = DockLayout::islandRadius(sections.look, *layout);
    view.surfaces.removeAll(nullptr);
    while (view.surfaces.size() > frames.size())
        delete view.surfaces.takeLast().data();
    for (qsizetype k = 0; k < frames.size(); ++k) {
        const QRectF rect = toView(frames.at(k));
        if (k < view.surfaces.size()) {
            if (QRectF(view.surfaces.at(k)->geometry()) != rect)
                view.surfaces.at(k)->setGeometry(rect.toAlignedRect());
            continue;
        }
        auto* face = new DockGlassFace(rect, std::min(rect.width() / 2, radius), true, false, &view);
        face->setAccessibleName(QString());
        face->show();
        face->stackUnder(view.body);
        view.surfaces.append(face);
    }
}

QRectF ShelfStrip::anchorRect(const std::optional<QString>& key) const
{
    if (!layout || !dock_)
        return {};
    DockLayout::Strip input;
    input.look = sections.look;
    input.layout = *layout;
    input.sections = sections;
    input.slots = slots;
    DockLayout::Placement placed;
    placed.slotEdges = slotEdges;
    placed.searchFrame = searchFrame;
    const QRectF local = toView(DockLayout::anchor(input, placed, key));
    return local.translated(QPointF(dock_->geometry().topLeft()));
}

void ShelfStrip::buildSearch(QWidget* container)
{
    if (!layout)
        return;
    const double i = DockLayout::widgetIcon(layout->icon);
    auto* plate = new DockGlassFace(QRectF(), i * 0.26, false, true, container);
    searchPlate = plate;
    auto* glyph = new SearchGlyph(plate);
    searchGlyph = glyph;

    auto* hit = new TapView(container);
    hit->setAccessibleName(QStringLiteral("Delvane-Suche öffnen"));
    QPointer<ShelfStrip> self(this);
    hit->tap = [self] {
        if (self && !self->field && self->controller)
            self->controller->begin(self);
    };
    searchHit = hit;
    field = nullptr;
    auto* pin = new DockSearchPin(this, container);
    pin->setAccessibleName(pin->toolTip());
    searchPin = pin;
    if (layout->search > i)
        addEditor(container);
}

void ShelfStrip::addEditor(QWidget* container)
{
    if (field || !layout)
        return;
    const double i = DockLayout::widgetIcon(layout->icon);
    auto* editor = new ShelfSearch(container);
    editor->strip = this;
    QFont font = editor->font();
    font.setPixelSize(int(DockLayout::searchFont(i)));
    editor->setFont(font);
    editor->setFrame(false);
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.85));
    editor->setPalette(palette);
    editor->setPlaceholderText(QStringLiteral("Suchen oder /Befehl"));
    editor->setAccessibleName(QStringLiteral("Delvane-Suche"));
    // What the user types there is the launcher's query.
    if (controller && controller->model) {
        auto* handler = new SearchBox::Handler(*controller->model, editor);
        handler->attach(editor);
    }
    editor->show();
    field = editor;
}

void ShelfStrip::startResize(double y)
{
    if (!layout || !dock_ || !controller)
        return;
    resize_ = std::make_unique<DividerDrag>(layout->icon, y);
    busy = true;
    controller->closePreview();
    dock_->grabMouse();
}

void ShelfStrip::resizeTo(double y)
{
    if (!resize_ || !controller)
        return;
    const std::optional<double> size = resize_->move(y);
    if (!size)
        return;
    controller->liveSize = *size;
    if (!controller->active)
        return;
    controller->closeStack();
    for (ShelfStrip* strip : std::as_const(controller->strips))
        if (strip)
            strip->populate();
}

void ShelfStrip::endResize()
{
    if (!resize_)
        return;
    const std::optional<double> reached = resize_->finish();
    resize_.reset();
    if (controller) {
        if (reached)
            DockPrefs::shelfSize.set(*reached);
        controller->liveSize = std::nullopt;
    }
    busy = false;
    exitSoon();
}

void ShelfStrip::destroy()
{
    resize_.reset();
    if (lens)
        lens->clear();
    waiting.cancel();
    leaving.cancel();
    finishGhost();
    closeSideFolders();
    cancelMotion();
    reveals.clear();
    widgetFrames.clear();
    for (DockSurface* surface : { dock_.get(), edge_.get() }) {
        if (!surface)
            continue;
        DockPointer::clear(surface);
        surface->hide();
    }
    if (islands_)
        islands_->deleteLater();
    islands_ = nullptr;
    tiles.clear();
    toolTiles.clear();
    // The windows go with the strip; a destroyed strip is not populated again.
    controller = nullptr;
}
