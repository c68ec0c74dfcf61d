// The own dock on the display and platform it is given, in the look named by the
// first argument, with the desktop entries of the further arguments kept in it.
// Once its strips are shown it prints one line per strip and saves what the strip
// draws (its panel, translucent as drawn) into the file named by the environment's
// DELVANE_DOCK_SHOT:
//   strip <panel window> <edge window> <x> <y> <width> <height>
// then "ready". Runs until it is ended.
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    DockPrefs::shelfLook.set(arguments.value(1, QStringLiteral("Segmented")));
    DockPrefs::shelfPins.set(arguments.mid(2));

    ShelfController shelf;
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    QTimer::singleShot(0, &application, [&shelf] {
        for (ShelfStrip* strip : std::as_const(shelf.strips)) {
            QWidget* panel = strip->panel;
            const QRect r = panel->geometry();
            std::printf("strip %llu %llu %d %d %d %d\n", static_cast<unsigned long long>(panel->winId()),
                static_cast<unsigned long long>(strip->edgePanel()->winId()), r.x(), r.y(), r.width(), r.height());
            const QString shot = qEnvironmentVariable("DELVANE_DOCK_SHOT");
            if (!shot.isEmpty())
                panel->grab().save(shot);
        }
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
