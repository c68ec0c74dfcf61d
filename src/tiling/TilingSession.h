#pragma once

#include "tiling/TilingCommand.h"

#include <QObject>

// The tiling window manager's session. Announcing changed() redraws its page.
class TilingSession : public QObject {
    Q_OBJECT
public:
    TilingSession();
    bool live = false;

    // The default global hot keys: id = index + 1 under the signature "DVWM".
    static const QList<TilingKey>& keys() { return TilingCommand::keys(); }

    // The command bound to a pressed tiling hot key ("DVWM").
    virtual void key(quint32 id);
    // Ends tiling and puts every managed window back; with wait, for its worker too.
    virtual void stop(bool wait);

Q_SIGNALS:
    void changed();
};
