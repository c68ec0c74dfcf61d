#pragma once

#include "platform/WindowServer.h"

#include <mutex>

// The window server of tests: a list of window dictionaries, front to back.
class SimWindowServer : public WindowServer {
public:
    std::optional<QList<QVariantMap>> windowList(int options) override;

    // Adds an ordinary on-screen window behind the ones added so far.
    void addWindow(qint32 pid, quint32 number, const QString& title, const QRectF& rect, int layer = 0);
    // Adds a raw dictionary (for windows the readers must reject).
    void addRaw(const QVariantMap& window);
    void removeWindow(quint32 number);
    // Puts the window in front of all others.
    void raiseWindow(quint32 number);
    void clear();
    // Makes windowList answer no list at all.
    void setUnavailable(bool unavailable);
    // The options of the last request.
    int lastOptions() const;

private:
    mutable std::mutex mutex_;
    QList<QVariantMap> windows_;
    bool unavailable_ = false;
    int lastOptions_ = -1;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimWindowServer& simWindowServer();
