#include "platform/real/QtScreens.h"

#include "base/Queues.h"
#include "platform/real/DBusBuses.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <atomic>

namespace {
struct Source {
    const char* service;
    const char* path;
    const char* interface;
};
// Where desktops announce their screen saver; each signal is taken only from the
// owner of its service name.
constexpr Source screenSavers[] = {
    { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver" },
    { "org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver" },
    { "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver" },
};

} // namespace

QtScreens::QtScreens()
{
    // The notifications arrive and leave on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
        QPointer<QtScreens> self(this);
        onMain([self] {
            if (self)
                self->follow();
        });
    }
}

QtScreens::~QtScreens()
{
    if (!sessionName_.isEmpty())
        QDBusConnection::disconnectFromBus(sessionName_);
    if (!systemName_.isEmpty())
        QDBusConnection::disconnectFromBus(systemName_);
}

// Every change of a screen's place, size or usable area, and every screen that
// comes or goes, is one change of the arrangement.
void QtScreens::followScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
}

void QtScreens::follow()
{
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QScreen* screen : QGuiApplication::screens())
            followScreen(screen);
        connect(gui, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            followScreen(screen);
            Q_EMIT screensChanged();
        });
        connect(gui, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
        connect(gui, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
    }

    sessionName_ = busConnectionName("screens.session");
    QDBusConnection session = openBus(QDBusConnection::SessionBus, sessionName_);
    if (session.isConnected())
        for (const Source& source : screenSavers)
            session.connect(QLatin1String(source.service), QLatin1String(source.path), QLatin1String(source.interface),
                QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool)));
    systemName_ = busConnectionName("screens.system");
    QDBusConnection system = openBus(QDBusConnection::SystemBus, systemName_);
    if (system.isConnected())
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(prepareForSleep(bool)));
}

void QtScreens::screenSaverActive(bool active)
{
    saverActive_ = active;
    update();
}

void QtScreens::prepareForSleep(bool start)
{
    if (start && !suspending_)
        Q_EMIT systemWillSleep();
    suspending_ = start;
    update();
}

void QtScreens::update()
{
    const bool asleep = saverActive_ || suspending_;
    if (asleep == asleep_)
        return;
    asleep_ = asleep;
    if (asleep)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
}

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> list;
    if (!QGuiApplication::instance())
        return list;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&list](QScreen* screen) {
        list.append(ScreenInfo { screen->name(), QRectF(screen->geometry()), QRectF(screen->availableGeometry()) });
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
