#pragma once

#include "platform/Screens.h"

#include <QDBusConnection>
#include <QString>

class QScreen;

// The displays as Qt reports them (QScreen), the pointer from QCursor. Sleep and
// wake come over D-Bus: the session's screen saver (ActiveChanged) and logind's
// suspend (PrepareForSleep); the displays sleep while either holds.
class QtScreens : public Screens {
    Q_OBJECT
public:
    QtScreens();
    ~QtScreens() override;

    QList<ScreenInfo> screens() const override;
    QPointF mouseLocation() const override;

private Q_SLOTS:
    void screenSaverActive(bool active);
    void prepareForSleep(bool start);

private:
    void follow();
    void followScreen(QScreen* screen);
    void update();

    QString sessionName_, systemName_; // our own connections, apart from Qt's shared ones
    bool saverActive_ = false;
    bool suspending_ = false;
    bool asleep_ = false;
};
