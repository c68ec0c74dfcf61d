#pragma once

#include "base/UniqueFd.h"
#include "platform/Power.h"

#include <QString>

#include <map>
#include <optional>

// Keeps the desktop awake the two ways Linux desktops offer: the screen saver's
// inhibition on the session bus (a cookie; the display stays on) and logind's
// inhibitor lock "idle:sleep" on the system bus (a descriptor; the system does not
// suspend while it is open). Either one is enough for an activity. The
// connections stay open while activities are held: both services drop an
// inhibition when its connection goes.
class DBusPower : public Power {
public:
    DBusPower();
    ~DBusPower() override;
    DBusPower(const DBusPower&) = delete;
    DBusPower& operator=(const DBusPower&) = delete;

    quint64 beginActivity(const QString& reason) override;
    void endActivity(quint64 token) override;

private:
    struct Held {
        std::optional<quint32> cookie;
        UniqueFd lock;
    };
    std::optional<quint32> inhibitScreenSaver(const QString& reason);
    UniqueFd inhibitSleep(const QString& reason);
    void release(Held& held);

    QString sessionName_, systemName_;
    std::map<quint64, Held> held_;
    quint64 next_ = 1;
};
