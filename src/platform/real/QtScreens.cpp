#include "platform/real/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> list;
    if (!QGuiApplication::instance())
        return list;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&list](QScreen* screen) {
        list.append(ScreenInfo{screen->name(), QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    };
    if (primary)
        add(primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            add(screen);
    return list;
}

QPointF QtScreens::mouseLocation() const
{
    if (!QGuiApplication::instance())
        return {};
    return QPointF(QCursor::pos());
}
