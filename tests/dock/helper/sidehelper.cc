// The own dock in the segmented look on an X display whose screens the platform
// reports as two side by side (left "Links", right "Rechts", each half of the
// display), with the Trash anchored at the right edge of "Rechts". Each time the
// strips are built it prints the side panels and then "ready":
//   side <window> <x> <y> <width> <height>
// When the file named by DELVANE_SIDE_UNPLUG appears, "Rechts" is unplugged.
// Runs until it is ended.
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/FolderAnchor.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "platform/sim/SimScreens.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

ScreenInfo half(const QString& name, int x, const QSize& size)
{
    const QRectF frame(x, 0, size.width() / 2, size.height());
    return { name, frame, frame };
}

void report(const ShelfController& shelf)
{
    QSet<const DockSurface*> seen;
    for (ShelfStrip* strip : shelf.strips)
        for (const QPointer<SideFolder>& folder : std::as_const(strip->sideFolders)) {
            if (!folder || !folder->panel || seen.contains(folder->panel))
                continue;
            seen.insert(folder->panel);
            const QRect r = folder->panel->geometry();
            std::printf("side %llu %d %d %d %d\n", static_cast<unsigned long long>(folder->panel->winId()), r.x(),
                r.y(), r.width(), r.height());
        }
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QSize size = QGuiApplication::primaryScreen()->size();
    const ScreenInfo left = half(QStringLiteral("Links"), 0, size);
    const ScreenInfo right = half(QStringLiteral("Rechts"), size.width() / 2, size);
    simScreens().setScreens({ left, right });
    DockPrefs::shelfLook.set(QStringLiteral("Segmented"));
    FolderAnchor anchor;
    anchor.screen = FolderAnchor::display(right);
    anchor.right = true;
    anchor.height = 0.5;
    DockPrefs::dockFolderAnchors.set(FolderAnchor::encode({ { SlotKey::trash, anchor } }));

    ShelfController shelf;
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    QTimer::singleShot(0, &application, [&shelf] { report(shelf); });
    QTimer unplug;
    const QString flag = qEnvironmentVariable("DELVANE_SIDE_UNPLUG");
    QObject::connect(&unplug, &QTimer::timeout, &application, [&] {
        if (flag.isEmpty() || !QFile::exists(flag))
            return;
        unplug.stop();
        simScreens().setScreens({ left });
        QTimer::singleShot(0, &application, [&shelf] { report(shelf); });
    });
    unplug.start(50);
    return application.exec();
}
