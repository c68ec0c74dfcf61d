// The downloads and trash buttons of a strip: press, drag, click and menu; the
// Trash's look on the strip; files dropped on either button.
#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/DockHover.h"
#include "dock/DockPaths.h"
#include "dock/DockTrash.h"
#include "dock/FolderMove.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/Fade.h"
#include "dock/internal/StripViews.h"
#include "panel/AppShell.h"
#include "panel/Model.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

// The lens gets this button as its face together with the strip and the key. An open preview is
// closed first, also when the strip has no lens.
void DockUtilityButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (!strip)
        return;
    if (strip->controller)
        strip->controller->closePreview();
    if (strip->lens)
        strip->lens->begin(this, strip, key);
}

void DockUtilityButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    // The lens may already show another face when this leave arrives, so it is cleared only while
    // it still belongs to this button.
    if (strip && strip->lens && strip->lens->face() == this)
        strip->lens->clear();
}

// A left press arms the button: it stores `origin`, without which the move and release handlers do
// nothing, and marks the strip busy until the release. Whether it becomes a click or a drag is
// decided later. In the segmented look a right press builds the menu here and does not touch that
// state.
void DockUtilityButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton && strip && strip->sections.look == DockLook::segmented) {
        // The menu with the position items, or a right drag to a screen side.
        QMenu* menu = buildMenu(nullptr);
        // This menu has no parent, so closing it is what frees it. The FolderMove becomes its
        // child and goes with it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto* move = new FolderMove(strip, key);
        move->setParent(menu);
        move->addOptions(menu);
        move->track(event, this, menu);
        return;
    }
    if (event->button() != Qt::LeftButton || !strip)
        return;
    strip->cancelMotion();
    strip->waiting.cancel();
    if (strip->controller)
        strip->controller->closePreview();
    strip->busy = true;
    origin = event->scenePosition();
    dragging = false;
    fade(this, 0.65);
}

void DockUtilityButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!strip || !origin)
        return;
    if (!dragging) {
        // The distance is the straight line from the press point: 3 to the right and 4 down count
        // as 5. Up to and including the threshold the press can still end as a click.
        const QPointF moved = event->scenePosition() - *origin;
        if (std::hypot(moved.x(), moved.y()) <= dragThreshold)
            return;
        if (strip->controller)
            strip->controller->closeStack();
        // This block runs once per drag. The ghost takes its picture of the button before the
        // button fades to 0.26.
        strip->beginGhost(grab(), key);
        dragging = true;
        fade(this, 0.26);
    }
    const QPointF point = event->globalPosition();
    strip->moveGhost(point);
    // The insertion place is looked up by x in the panel's coordinates, the same measure the
    // release passes to moveSlot. Outside the zone the preview is taken back.
    if (strip->inZone(point) && strip->panel)
        strip->previewInsertion(strip->insertion(strip->panel->mapFromGlobal(point).x()));
    else
        strip->previewInsertion(std::nullopt);
}

// Ends the press in a fixed order: the button's own state is reset first, then a drag is offered
// to finishBottomDrag, and only if that declines is the slot moved within the zone. A drag that
// ends outside the zone and is declined moves nothing.
void DockUtilityButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !strip || !origin)
        return;
    origin = std::nullopt;
    fade(this, 1);
    // A local guarded pointer, because the member `strip` is gone once the button is deleted. It
    // turns null if the strip itself goes.
    QPointer<ShelfStrip> on = strip;
    on->busy = false;
    if (dragging) {
        dragging = false;
        const QPointF point = event->globalPosition();
        const bool inside = on->inZone(point);
        const bool separate = event->modifiers().testFlag(Qt::AltModifier);
        // The key is copied for the same reason: moveSlot needs it after the button may have been
        // deleted.
        const QString moved = key;
        const double x = on->panel ? on->panel->mapFromGlobal(point).x() : 0;
        // The drop may rebuild the strip and with it this button: nothing of
        // the button is touched after it.
        if (on->finishBottomDrag(point)) {
            on->exitSoon();
            return;
        }
        if (inside)
            on->moveSlot(moved, x, separate);
    } else if (rect().contains(event->position().toPoint())) {
        // Without a drag, only a release over the button counts as a click; letting go beside it
        // cancels the press.
        openItem();
    }
    if (on)
        on->exitSoon();
}

// Shared by the click and the menu's first entry. Every key other than downloads is treated as the
// Trash.
void DockUtilityButton::openItem()
{
    if (!strip || !strip->controller)
        return;
    ShelfController* controller = strip->controller;
    if (key == SlotKey::downloads) {
        controller->openDownloads(strip, this);
        return;
    }
    controller->closeStack();
    controller->trash->open();
}

void DockUtilityButton::options()
{
    if (!strip || !strip->controller)
        return;
    if (Model* model = strip->controller->model)
        model->go(QStringLiteral("dock"));
    appShell().show();
}

// The caller decides how long the menu lives. The connections use the menu as context and end with
// it, while `self` covers the opposite case, a menu that outlives its button.
QMenu* DockUtilityButton::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* open = menu->addAction(
        key == SlotKey::downloads ? QStringLiteral("Letzte Downloads") : QStringLiteral("Papierkorb öffnen"));
    QPointer<DockUtilityButton> self(this);
    connect(open, &QAction::triggered, menu, [self] {
        if (self)
            self->openItem();
    });
    menu->addSeparator();
    if (strip && strip->sections.look == DockLook::segmented)
        strip->segmentMenu(menu, key);
    QAction* settings = menu->addAction(QStringLiteral("Dock-Einstellungen …"));
    connect(settings, &QAction::triggered, menu, [self] {
        if (self)
            self->options();
    });
    return menu;
}

void DockUtilityButton::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The segmented look's menu came with the press.
    if (!strip || strip->sections.look == DockLook::segmented)
        return;
    // Here the menu is a child of the button, so it goes with the button if that is deleted before
    // the menu closes.
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- the Trash on the strip ---

QString DockTrashLook::tooltip(std::optional<int> count)
{
    if (!count)
        return QStringLiteral("Papierkorb · zum Öffnen klicken");
    if (*count > 0)
        return QStringLiteral("Papierkorb · ") + QString::number(*count) + QStringLiteral(" Einträge");
    return QStringLiteral("Papierkorb · leer");
}

QString DockTrashLook::badge(int count)
{
    // 99 gives "99" and 100 gives "99+". badgeWidth has to switch at the same number, or the
    // longer text would get the narrow badge.
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

int DockTrashLook::badgeWidth(int count)
{
    return count < 100 ? 20 : 28;
}

void ShelfStrip::showTrash(std::optional<int> count)
{
    auto* button = qobject_cast<DockUtilityButton*>(trashButton.data());
    if (!button)
        return;
    // A count that is not known hides the badge just as 0 does; only the tooltip tells the two
    // apart.
    const bool empty = !count || *count < 1;
    button->showTrash(count);
    const QString text = DockTrashLook::tooltip(count);
    button->setToolTip(text);
    button->setAccessibleName(text);
    QLabel* label = trashBadge.data();
    if (!label)
        return;
    if (empty) {
        label->hide();
        return;
    }
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: #ff3b30; border-radius: 7px; padding: 0; }"));
    label->setText(DockTrashLook::badge(*count));
    const int width = DockTrashLook::badgeWidth(*count);
    // QRect::right() is the last column inside the button, hence the + 1 below. For a button at x
    // 40 and 36 wide, right() is 75, so a badge of 28 starts at 48 and ends flush with the button.
    const QRect frame = button->geometry();
    // 18 points below the panel's top edge in the strip's coordinates, 15 high.
    label->setGeometry(frame.right() + 1 - width, 3, width, 15);
    label->show();
    label->raise();
}

// --- drops on the utility buttons ---

Qt::DropAction ShelfStrip::dropAction(const QString& key)
{
    // The action offered has to match what dropFiles does with the same key: the Trash takes the
    // items away, the downloads folder gets copies.
    if (key == SlotKey::trash)
        return Qt::MoveAction;
    if (key == SlotKey::downloads)
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// The point is compared with the buttons' geometry, so it must be in the coordinates of their
// parent. A button that does not exist fails the cast and is skipped.
std::optional<QString> ShelfStrip::utilityAt(const QPointF& point) const
{
    for (QAbstractButton* button : { downloadsButton.data(), trashButton.data() })
        if (auto* utility = qobject_cast<DockUtilityButton*>(button))
            if (QRectF(utility->geometry()).contains(point))
                return utility->key;
    return std::nullopt;
}

void ShelfStrip::dropFiles(const QStringList& paths, const QString& key)
{
    if (key == SlotKey::trash) {
        if (controller)
            controller->trash->recycle(paths);
        return;
    }
    if (key != SlotKey::downloads)
        return;
    const QString folder = Xdg::downloadsFolder();
    // The job holds its own copies of the paths and the folder and never touches the strip, which
    // may be gone before the copying ends.
    background([paths, folder] {
        int failed = 0;
        for (const QString& path : paths) {
            try {
                DockPaths::copy(path, folder);
            } catch (const std::exception&) {
                // One failed item does not end the loop. With three paths and one exception, two
                // are copied and the toast reports 1.
                ++failed;
            }
        }
        if (failed > 0)
            onMain([failed] {
                appShell().toast(QStringLiteral("Downloads"),
                    QString::number(failed)
                        + QStringLiteral(" Einträge nicht kopiert. Vorhandene Dateien bleiben erhalten."));
            });
    });
}
