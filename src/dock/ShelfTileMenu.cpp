// The menu of an application tile's right button, and the two entries every
// menu of the dock shares.
#include "dock/DockLaunch.h"
#include "dock/DockPrefs.h"
#include "dock/FolderMove.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/DragViews.h"
#include "dock/internal/StripViews.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/Workspace.h"

#include <QMenu>
#include <QMouseEvent>

void ShelfController::toggleHide()
{
    DockPrefs::shelfHide.set(!DockPrefs::shelfHide.value());
    rebuild();
}

void ShelfController::openSettings()
{
    if (model)
        model->go(QStringLiteral("dock"));
    appShell().show();
}

namespace {
// The instances that still run.
QList<RunningApp> alive(const ShelfItem& item)
{
    QList<RunningApp> list;
    for (const RunningApp& app : item.instances)
        if (!workspace().hasTerminated(app.pid))
            list.append(app);
    return list;
}
} // namespace

QMenu* ShelfTile::contextMenu()
{
    auto* menu = new QMenu;
    menu->setToolTipsVisible(true);
    QPointer<ShelfTile> self(this);
    const auto add = [menu, self](const QString& title, void (ShelfTile::*action)()) {
        QAction* entry = menu->addAction(title);
        QObject::connect(entry, &QAction::triggered, menu, [self, action] {
            if (self)
                (self.data()->*action)();
        });
        return entry;
    };
    const std::optional<RunningApp> running = item.running();
    if (running) {
        add(QStringLiteral("Neues Fenster"), &ShelfTile::openWindow);
        const std::optional<QString> identifier
            = running->bundleId.isEmpty() ? std::nullopt : std::optional<QString>(running->bundleId);
        if (DockLaunch::canDuplicate(item.url, identifier))
            add(QStringLiteral("Neue Instanz"), &ShelfTile::openInstance)
                ->setToolTip(QStringLiteral("Startet einen weiteren Prozess, sofern die App das unterstützt."));
        add(QStringLiteral("Fenster anzeigen"), &ShelfTile::windows);
    } else {
        add(QStringLiteral("Öffnen"), &ShelfTile::openPinned);
    }
    menu->addSeparator();
    const QString key = item.path();
    if (strip && strip->sections.look == DockLook::segmented)
        strip->segmentMenu(menu, key);
    if (strip)
        if (const std::optional<WidgetSource> source = strip->source(key))
            source->menu(menu);
    QAction* keep = add(QStringLiteral("Im Dock behalten"), &ShelfTile::pin);
    keep->setCheckable(true);
    keep->setChecked(item.pinned);
    if (running && running->bundleId != QLatin1String("com.apple.finder"))
        add(item.instances.size() > 1 ? QStringLiteral("Alle Instanzen beenden") : QStringLiteral("Programm schließen"),
            &ShelfTile::quit);
    add(QStringLiteral("Im Finder zeigen"), &ShelfTile::reveal);
    menu->addSeparator();
    QPointer<ShelfController> controller = strip ? strip->controller.data() : nullptr;
    QAction* hide = menu->addAction(QStringLiteral("Automatisch einklappen"));
    hide->setCheckable(true);
    hide->setChecked(DockPrefs::shelfHide.value());
    QObject::connect(hide, &QAction::triggered, menu, [controller] {
        if (controller)
            controller->toggleHide();
    });
    QAction* settings = menu->addAction(QStringLiteral("Dock-Einstellungen …"));
    QObject::connect(settings, &QAction::triggered, menu, [controller] {
        if (controller)
            controller->openSettings();
    });
    return menu;
}

void ShelfTile::rightPress(QMouseEvent* event)
{
    if (!strip)
        return;
    strip->waiting.cancel();
    strip->leaving.cancel();
    strip->leaving = {};
    if (strip->controller)
        strip->controller->closePreview();
    strip->busy = true;
    QMenu* menu = contextMenu();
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
    if (strip->sections.look == DockLook::segmented) {
        auto* move = new FolderMove(strip, item.path());
        move->setParent(menu);
        move->addOptions(menu);
        move->track(event, this, menu);
        return;
    }
    menu->popup(event->globalPosition().toPoint());
}

void ShelfTile::openPinned()
{
    workspace().openFile(item.path());
}

void ShelfTile::openWindow()
{
    if (strip && strip->controller)
        strip->controller->openAgain(item, false);
}

void ShelfTile::openInstance()
{
    if (strip && strip->controller)
        strip->controller->openAgain(item, true);
}

void ShelfTile::windows()
{
    if (!strip || !strip->controller)
        return;
    ShelfController& c = *strip->controller;
    c.closePreview();
    if (!c.active || c.stack)
        return;
    strip->leaving.cancel();
    strip->leaving = {};
    c.openPreview(item, QRectF(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size())), strip, false);
}

void ShelfTile::pin()
{
    if (strip && strip->controller)
        strip->controller->pin(item);
}

void ShelfTile::quit()
{
    for (const RunningApp& app : alive(item))
        workspace().terminate(app.pid);
}

void ShelfTile::reveal()
{
    workspace().reveal({ item.path() });
}

void ShelfTile::showTarget(bool on)
{
    if (!on) {
        if (ring_)
            ring_->hide();
        return;
    }
    if (!ring_) {
        ring_ = new TargetRing(icon->width() * 0.26, this);
    }
    ring_->setGeometry(icon->geometry());
    ring_->show();
    ring_->raise();
}

bool ShelfTile::targeted() const
{
    return ring_ && !ring_->isHidden();
}
