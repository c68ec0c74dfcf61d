#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Power assertions: while an activity is held, neither the display nor the system
// goes to sleep when idle. Main thread.
class Power {
public:
    virtual ~Power() = default;
    // Begins an activity with the reason shown to the user by the system; its
    // token, 0 when nothing could hold the machine awake.
    virtual quint64 beginActivity(const QString& reason) = 0;
    // Ends the activity of that token (harmless for 0 or an ended one).
    virtual void endActivity(quint64 token) = 0;
};

Power& power();
// Serves `backend` until the next reset: tests hand in their own (the real one on
// private buses). The sim backend is in platform/sim/SimPower.h.
void installPower(std::unique_ptr<Power> backend);
