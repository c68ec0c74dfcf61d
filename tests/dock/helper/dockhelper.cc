// The own dock on the display and platform it is given, in the look named by the
// first argument, with the desktop entries of the further arguments kept in it.
// Once its strips are shown it prints one line per strip and saves what the strip
// draws (its panel, translucent as drawn) into the file named by the environment's
// DELVANE_DOCK_SHOT:
//   strip <panel window> <edge window> <x> <y> <width> <height>
// then one line per slot and one per application tile (its screen rectangle and
// slot key)
//   slot <screen x> <width> <key>
//   tile <x> <y> <width> <height> <windows> <key>
// then "settings <file of the settings store>" and "ready". DELVANE_DOCK_MAGNIFY
// sets the hover lens's magnification, DELVANE_DOCK_TOOLS (ids joined by commas)
// the tools kept in the dock; each time the lens shows or goes it says so:
//   lens <lens window> <x> <y> <width> <height>
//   nolens
// and so does the window gallery over a tile:
//   gallery <x> <y> <width> <height>
//   nogallery
// and a tile's menu, with the screen rectangle of each entry:
//   menu <x> <y> <width> <height>
//   entry <x> <y> <width> <height> <title>
//   nomenu
// and each time the slots have moved, the slot lines anew, then "moved".
// DELVANE_DOCK_GROUPS stores the dock's tools first: groups split by ";", their
// ids by ","; each tool tile is then reported as
//   tool <x> <y> <width> <height> <slot key>
// and the one open stack as it shows and goes (its picture saved into the file
// of DELVANE_DOCK_STACK_SHOT):
//   stack <x> <y> <width> <height>
//   nostack
// and the kept files each time they change, split by "|":
//   pins <paths>
// and the expanded widgets, each time they change: one line per widget with its
// screen rectangle and the centre of its pin button, then "widgets <count>":
//   widget <x> <y> <width> <height> <pin x> <pin y> <key>
// followed, for each widget, by the texts its card shows, split by "|":
//   card <key> <texts>
// DELVANE_DOCK_CALENDAR gives the dock a panel model whose calendar reads the
// .ics files of that folder.
// DELVANE_DOCK_SIDE ("<slot key>=left" or "=right", then "@<screen name>" for
// another screen than the first) parks a slot at half height at that edge
// first; the side folders are reported each time they change (the panel's
// screen rectangle and window, the widget beside it when one shows), then
// "sides <count>":
//   side <x> <y> <width> <height> <window> <key>
//   accessory <x> <y> <width> <height> <key>
// DELVANE_DOCK_FOCUS shows a plain window titled "Fokus" that takes the keyboard.
// DELVANE_DOCK_ANCHORS parks slots at the first screen's sides before the dock
// starts ("dock:downloads@right;tool:chat@left"); each side folder is reported
// after the strips as
//   folder <x> <y> <width> <height> <slot key>
// A downloads stack reports its view and entries (names split by "|") each time
// they change, and its picture goes into DELVANE_DOCK_STACK_SHOT with "%1"
// replaced by the view's name (list, named, icons; "folder" for other stacks):
//   downloads <view> <names>
// DELVANE_DOCK_ROWS shows the launcher's result list in a window titled "Liste"
// with the start page's row of the command "/files", reported as
//   row <x> <y> <width> <height> <tool id>
// Runs until it is ended.
#include "base/Defaults.h"
#include "dock/DockDownloads.h"
#include "dock/DockGroups.h"
#include "dock/DockStack.h"
#include "dock/FolderAnchor.h"
#include "dock/SideFolder.h"
#include "panel/Model.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/ResultList.h"
#include "platform/Screens.h"
#include "dock/DockHover.h"
#include "dock/DockPrefs.h"
#include "dock/DockGlassFace.h"
#include "dock/DockPreviews.h"
#include "dock/DockReveal.h"
#include "dock/DockWidget.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/DockToolTile.h"
#include "dock/FolderAnchor.h"
#include "dock/SideFolder.h"
#include "dock/internal/StripViews.h"
#include "mail/MailPrefs.h"
#include "panel/Model.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    DockPrefs::shelfLook.set(arguments.value(1, QStringLiteral("Segmented")));
    DockPrefs::shelfPins.set(arguments.mid(2));
    if (const QString tools = qEnvironmentVariable("DELVANE_DOCK_TOOLS"); !tools.isEmpty())
        DockPrefs::dockTools.set(tools.split(QLatin1Char(',')));
    if (const QString magnify = qEnvironmentVariable("DELVANE_DOCK_MAGNIFY"); !magnify.isEmpty())
        DockPrefs::shelfMagnify.set(magnify.toDouble());

    if (const QString groups = qEnvironmentVariable("DELVANE_DOCK_GROUPS"); !groups.isEmpty()) {
        QList<QStringList> all;
        for (const QString& group : groups.split(QLatin1Char(';')))
            all.append(group.split(QLatin1Char(',')));
        DockGroups(all).save();
    }
    if (const QString side = qEnvironmentVariable("DELVANE_DOCK_SIDE"); side.contains(QLatin1Char('='))) {
        const QString edge = side.section(QLatin1Char('='), -1);
        const QString on = edge.section(QLatin1Char('@'), 1);
        QScreen* screen = QGuiApplication::primaryScreen();
        for (QScreen* each : QGuiApplication::screens())
            if (!on.isEmpty() && each->name() == on)
                screen = each;
        FolderAnchor anchor;
        anchor.screen = FolderAnchor::display(screen);
        anchor.right = edge.section(QLatin1Char('@'), 0, 0) == QLatin1String("right");
        anchor.height = 0.5;
        DockPrefs::dockFolderAnchors.set(FolderAnchor::encode({ { side.section(QLatin1Char('='), 0, -2), anchor } }));
    }
    if (const QString anchors = qEnvironmentVariable("DELVANE_DOCK_ANCHORS"); !anchors.isEmpty()) {
        QMap<QString, FolderAnchor> parked;
        for (const QString& one : anchors.split(QLatin1Char(';'))) {
            FolderAnchor anchor;
            anchor.screen = FolderAnchor::display(screens().screens().first());
            anchor.right = one.section(QLatin1Char('@'), 1) == QLatin1String("right");
            anchor.height = 0.5;
            parked.insert(one.section(QLatin1Char('@'), 0, 0), anchor);
        }
        DockPrefs::dockFolderAnchors.set(FolderAnchor::encode(parked));
    }
    QWidget focus;
    if (qEnvironmentVariableIsSet("DELVANE_DOCK_FOCUS")) {
        focus.setWindowTitle(QStringLiteral("Fokus"));
        focus.setGeometry(40, 40, 200, 120);
        focus.show();
        focus.activateWindow();
    }
    std::unique_ptr<Model> model;
    if (const QString calendar = qEnvironmentVariable("DELVANE_DOCK_CALENDAR"); !calendar.isEmpty()) {
        MailPrefs::calendar.set(true);
        MailPrefs::calendarFolder.set(calendar);
        model = std::make_unique<Model>();
        model->refreshCalendar(false, false);
    }
    ShelfController shelf(model.get());
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    QTimer::singleShot(0, &application, [&shelf] {
        for (ShelfStrip* strip : std::as_const(shelf.strips)) {
            QWidget* panel = strip->panel;
            const QRect r = panel->geometry();
            std::printf("strip %llu %llu %d %d %d %d\n", static_cast<unsigned long long>(panel->winId()),
                static_cast<unsigned long long>(strip->edgePanel()->winId()), r.x(), r.y(), r.width(), r.height());
            const QMap<QString, double> starts = strip->positions();
            for (qsizetype i = 0; i + 1 < strip->slotEdges.size() && i < strip->slots.size(); ++i)
                std::printf("slot %d %d %s\n", int(starts.value(strip->slots.at(i))),
                    int(strip->slotEdges.at(i + 1) - strip->slotEdges.at(i)), qPrintable(strip->slots.at(i)));
            const QString shot = qEnvironmentVariable("DELVANE_DOCK_SHOT");
            if (!shot.isEmpty())
                panel->grab().save(shot);
            for (const QPointer<DockToolTile>& tool : std::as_const(strip->toolTiles)) {
                if (!tool)
                    continue;
                const QRect t(tool->mapToGlobal(QPoint(0, 0)), tool->size());
                std::printf("tool %d %d %d %d %s\n", t.x(), t.y(), t.width(), t.height(), qPrintable(tool->key()));
            }
            for (const QPointer<QWidget>& tile : std::as_const(strip->tiles)) {
                auto* app = qobject_cast<ShelfTile*>(tile.data());
                if (!app)
                    continue;
                const QRect t(app->mapToGlobal(QPoint(0, 0)), app->size());
                std::printf("tile %d %d %d %d %d %s\n", t.x(), t.y(), t.width(), t.height(), app->item.count,
                    app->item.path().toLocal8Bit().constData());
            }
        }
        for (ShelfStrip* strip : std::as_const(shelf.strips))
            for (const QPointer<SideFolder>& folder : std::as_const(strip->sideFolders))
                if (folder) {
                    const QRect f = folder->screenFrame().toRect();
                    std::printf("folder %d %d %d %d %s\n", f.x(), f.y(), f.width(), f.height(), qPrintable(folder->key));
                }
        std::printf("settings %s\n", qPrintable(Defaults::standard().filePath()));
        std::printf("ready\n");
        std::fflush(stdout);
    });
    // What the lens does, as it happens.
    bool shown = false;
    QTimer lens;
    QObject::connect(&lens, &QTimer::timeout, &application, [&shelf, &shown] {
        for (ShelfStrip* strip : std::as_const(shelf.strips)) {
            const bool now = strip->lens && strip->lens->lensShown();
            if (now == shown)
                continue;
            shown = now;
            if (now) {
                QWidget* overlay = strip->lens->overlay();
                const QRect r = overlay->geometry();
                std::printf("lens %llu %d %d %d %d\n", static_cast<unsigned long long>(overlay->winId()), r.x(), r.y(),
                    r.width(), r.height());
            } else {
                std::printf("nolens\n");
            }
            std::fflush(stdout);
        }
    });
    lens.start(10);
    QRectF galleryShown;
    QTimer gallery;
    QObject::connect(&gallery, &QTimer::timeout, &application, [&shelf, &galleryShown] {
        const QRectF now = shelf.previews ? shelf.previews->frame() : QRectF();
        if (now == galleryShown)
            return;
        galleryShown = now;
        if (now.isEmpty())
            std::printf("nogallery\n");
        else
            std::printf("gallery %d %d %d %d\n", int(now.x()), int(now.y()), int(now.width()), int(now.height()));
        std::fflush(stdout);
    });
    gallery.start(10);
    // The menu shown last, and the slots as last printed.
    QPointer<QMenu> menuShown;
    bool menuOpen = false;
    QString placed;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, &application, [&shelf, &menuShown, &menuOpen, &placed] {
        QString now;
        for (ShelfStrip* strip : std::as_const(shelf.strips)) {
            const QMap<QString, double> starts = strip->positions();
            for (qsizetype i = 0; i + 1 < strip->slotEdges.size() && i < strip->slots.size(); ++i)
                now += QStringLiteral("slot %1 %2 %3\n")
                           .arg(int(starts.value(strip->slots.at(i))))
                           .arg(int(strip->slotEdges.at(i + 1) - strip->slotEdges.at(i)))
                           .arg(strip->slots.at(i));
        }
        if (!placed.isEmpty() && now != placed) {
            std::printf("%smoved\n", qPrintable(now));
            std::fflush(stdout);
        }
        placed = now;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == menuShown.data() && menuOpen == (menu != nullptr))
            return;
        menuShown = menu;
        menuOpen = menu != nullptr;
        if (!menu) {
            std::printf("nomenu\n");
            std::fflush(stdout);
            return;
        }
        const QRect r = menu->geometry();
        std::printf("menu %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QRect e = menu->actionGeometry(action).translated(r.topLeft());
            std::printf("entry %d %d %d %d %s\n", e.x(), e.y(), e.width(), e.height(), qPrintable(action->text()));
        }
        std::fflush(stdout);
    });
    follow.start(10);
    QRect stackShown;
    QTimer stack;
    QObject::connect(&stack, &QTimer::timeout, &application, [&shelf, &stackShown] {
        QWidget* open = shelf.stack.data();
        const QRect now = open && open->isVisible() ? open->geometry() : QRect();
        if (now == stackShown)
            return;
        stackShown = now;
        if (now.isEmpty()) {
            std::printf("nostack\n");
        } else {
            const auto* downloads = qobject_cast<DockStack*>(open);
            const bool listing = downloads && qobject_cast<DownloadSession*>(downloads->content.get());
            if (const QString shot = qEnvironmentVariable("DELVANE_DOCK_STACK_SHOT"); !shot.isEmpty() && !listing)
                open->grab().save(shot.contains(QLatin1String("%1")) ? shot.arg(QStringLiteral("folder")) : shot);
            std::printf("stack %d %d %d %d\n", now.x(), now.y(), now.width(), now.height());
        }
        std::fflush(stdout);
    });
    stack.start(10);
    QString downloadsShown;
    QTimer downloads;
    QObject::connect(&downloads, &QTimer::timeout, &application, [&shelf, &downloadsShown] {
        auto* open = qobject_cast<DockStack*>(shelf.stack.data());
        auto* session = open ? qobject_cast<DownloadSession*>(open->content.get()) : nullptr;
        if (!session) {
            downloadsShown.clear();
            return;
        }
        QStringList names;
        for (const QString& path : session->files.value_or(QStringList()))
            if (session->cells.contains(path))
                names << QFileInfo(path).fileName();
        const QString view = QStringList { "list", "named", "icons" }.at(int(session->mode));
        const QString now = view + QLatin1Char(' ') + names.join(QLatin1Char('|'));
        if (now == downloadsShown || session->pending() > 0)
            return;
        downloadsShown = now;
        if (const QString shot = qEnvironmentVariable("DELVANE_DOCK_STACK_SHOT"); !shot.isEmpty())
            open->grab().save(shot.contains(QLatin1String("%1")) ? shot.arg(view) : shot);
        std::printf("downloads %s\n", qPrintable(now));
        std::fflush(stdout);
    });
    downloads.start(10);
    // The launcher's list with one quick action, as the start page shows it.
    QWidget rows;
    ResultList* list = nullptr;
    if (qEnvironmentVariableIsSet("DELVANE_DOCK_ROWS")) {
        rows.setWindowTitle(QStringLiteral("Liste"));
        rows.setGeometry(420, 60, 420, 200);
        list = new ResultList(&rows);
        list->setGeometry(0, 0, 420, 200);
        Row row = Row::make("folder", QStringLiteral("Dateien"), QStringLiteral("Dateien durchsuchen"), [] { });
        row.tag = QStringLiteral("/files");
        RowLook look;
        look.icon = row.icon;
        look.title = row.title;
        look.sub = row.sub;
        look.tag = row.tag;
        if (const auto tool = EmbeddedViews::dockTool(row, QString())) {
            look.toolID = tool->id;
            look.toolImage = tool->image;
        }
        list->canDrag = [&shelf] { return shelf.active; };
        list->apply({ look }, 0, false, false, QStringLiteral("start"), EmptyState {});
        rows.show();
        QTimer::singleShot(200, &application, [list, look] {
            const QRect r(list->viewport()->mapToGlobal(list->rowRect(0).topLeft()), list->rowRect(0).size());
            std::printf("row %d %d %d %d %s\n", r.x(), r.y(), r.width(), r.height(),
                qPrintable(look.toolID.value_or(QStringLiteral("-"))));
            std::fflush(stdout);
        });
    }
    QStringList pinsShown = DockPrefs::shelfPins.value();
    QTimer pins;
    QObject::connect(&pins, &QTimer::timeout, &application, [&pinsShown] {
        const QStringList now = DockPrefs::shelfPins.value();
        if (now == pinsShown)
            return;
        pinsShown = now;
        std::printf("pins %s\n", qPrintable(now.join(QLatin1Char('|'))));
        std::fflush(stdout);
    });
    pins.start(20);
    QString widgetsShown = QStringLiteral("-");
    QTimer widgets;
    QObject::connect(&widgets, &QTimer::timeout, &application, [&shelf, &widgetsShown] {
        QStringList lines;
        for (ShelfStrip* strip : std::as_const(shelf.strips)) {
            if (strip->motionRun)
                return; // reported once it settled
            for (const auto& entry : strip->reveals) {
                const DockReveal& reveal = *entry.second;
                if (!reveal.plate || !reveal.view || !reveal.view->pinButton())
                    continue;
                const QRect r(reveal.plate->mapToGlobal(QPoint(0, 0)), reveal.plate->size());
                QAbstractButton* pin = reveal.view->pinButton();
                const QPoint p = pin->mapToGlobal(pin->rect().center());
                lines << QStringLiteral("widget %1 %2 %3 %4 %5 %6 %7")
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .arg(p.x())
                             .arg(p.y())
                             .arg(entry.first);
            }
        }
        lines << QStringLiteral("widgets %1").arg(lines.size());
        for (ShelfStrip* strip : std::as_const(shelf.strips))
            for (const auto& entry : strip->reveals) {
                if (!entry.second->view)
                    continue;
                QStringList texts;
                for (QLabel* label : entry.second->view->findChildren<QLabel*>())
                    if (label->isVisible() && !label->text().isEmpty())
                        texts << label->text();
                lines << QStringLiteral("card %1 %2").arg(entry.first, texts.join(QLatin1Char('|')));
            }
        const QString now = lines.join(QLatin1Char('\n'));
        if (now == widgetsShown)
            return;
        widgetsShown = now;
        std::printf("%s\n", qPrintable(now));
        std::fflush(stdout);
    });
    widgets.start(10);
    QString sidesShown = QStringLiteral("-");
    QTimer sides;
    QObject::connect(&sides, &QTimer::timeout, &application, [&shelf, &sidesShown] {
        QStringList lines;
        for (ShelfStrip* strip : std::as_const(shelf.strips))
            for (auto it = strip->sideFolders.cbegin(); it != strip->sideFolders.cend(); ++it) {
                const SideFolder* folder = it->data();
                if (!folder || !folder->panel || !folder->panel->isVisible())
                    continue;
                const QRect r = folder->panel->geometry();
                lines << QStringLiteral("side %1 %2 %3 %4 %5 %6")
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .arg(folder->panel->winId())
                             .arg(it.key());
                if (folder->accessory && folder->accessory->isVisible()) {
                    const QRect a = folder->accessory->geometry();
                    lines << QStringLiteral("accessory %1 %2 %3 %4 %5")
                                 .arg(a.x())
                                 .arg(a.y())
                                 .arg(a.width())
                                 .arg(a.height())
                                 .arg(it.key());
                }
            }
        lines << QStringLiteral("sides %1").arg(lines.size());
        const QString now = lines.join(QLatin1Char('\n'));
        if (now == sidesShown)
            return;
        sidesShown = now;
        std::printf("%s\n", qPrintable(now));
        std::fflush(stdout);
    });
    sides.start(10);
    return QApplication::exec();
}
