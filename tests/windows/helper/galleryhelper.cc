// The window gallery on the display and platform it is given, opened at a tile in
// the middle of the screen's bottom edge for the windows of the process named by
// the first argument. Once the page is laid out and every thumbnail has come in
// (or kept its placeholder) it prints, in global coordinates,
//   panel <window> <x> <y> <width> <height>
//   card <index> <window number> <x> <y> <width> <height>
//   thumb <index> <x> <y> <width> <height>          (a card with a picture)
//   close <index> <x> <y> <width> <height>
// then "ready", saves what the panel draws into DELVANE_GALLERY_SHOT, and prints
// "closed" when the gallery ends. Runs until it is ended.
#include "windows/WindowGallery.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
void print(const char* what, int index, const QWidget* widget, qint64 number = -1)
{
    // From the panel's frame: mapToGlobal() answers from the window's position as
    // the window manager last reported it, which may not have come yet.
    const QWidget* panel = widget->window();
    const QRect r(panel->geometry().topLeft() + widget->mapTo(panel, QPoint(0, 0)), widget->size());
    if (number >= 0)
        std::printf("%s %d %lld %d %d %d %d\n", what, index, static_cast<long long>(number), r.x(), r.y(), r.width(),
            r.height());
    else
        std::printf("%s %d %d %d %d %d\n", what, index, r.x(), r.y(), r.width(), r.height());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();

    GalleryRequest request;
    request.name = QStringLiteral("DelvaneHelper");
    request.pids = { arguments.value(1).toInt() };
    request.anchor = QRectF(screen.center().x() - 25, screen.bottom() - 60, 50, 50);
    request.screen = screen;
    WindowGallery gallery(request);
    QObject::connect(&gallery, &WindowGallery::closed, [] {
        std::printf("closed\n");
        std::fflush(stdout);
    });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* panel = gallery.panel();
        QWidget* page = panel->findChild<QWidget*>(QStringLiteral("page"));
        if (!panel->isVisible() || !page || gallery.rows().isEmpty())
            return;
        if (gallery.capturing())
            return;
        const QList<QWidget*> views = page->findChildren<QWidget*>(QStringLiteral("thumbnail"));
        const QList<QWidget*> placeholders = page->findChildren<QWidget*>(QStringLiteral("placeholder"));
        poll.stop();
        const QRect r = panel->geometry();
        std::printf("panel %llu %d %d %d %d\n", static_cast<unsigned long long>(panel->winId()), r.x(), r.y(),
            r.width(), r.height());
        const QList<QWidget*> taps = page->findChildren<QWidget*>(QStringLiteral("tap"));
        for (int i = 0; i < taps.size(); ++i) {
            const WindowInfo& window = gallery.rows().value(gallery.offset() + i);
            print("card", i, taps[i], window.id ? qint64(*window.id) : 0);
            if (i < views.size() && placeholders.value(i) && !placeholders[i]->isVisible())
                print("thumb", i, views[i]);
        }
        const QList<QWidget*> closes = page->findChildren<QWidget*>(QStringLiteral("close"));
        for (int i = 0; i < closes.size(); ++i)
            print("close", i, closes[i]);
        const QString shot = qEnvironmentVariable("DELVANE_GALLERY_SHOT");
        if (!shot.isEmpty())
            panel->grab().save(shot);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll.start(50);
    return QApplication::exec();
}
