#pragma once

#include "platform/HotKeys.h"

#include <QList>

#include <map>
#include <set>
#include <utility>

// Hot keys of tests and the self-check. Combinations can be marked as taken by
// another application; press() and release() play the events of a registered key.
class SimHotKeys : public HotKeys {
public:
    struct Registration {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyID id;
    };

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, HotKeyRef* ref) override;
    int unregisterHotKey(HotKeyRef ref) override;
    void installHandler(HotKeyHandler handler) override { handler_ = std::move(handler); }

    void setTaken(quint32 keyCode, quint32 modifiers, bool taken = true);
    // Plays the event of the registered key with that combination; false when none is registered.
    bool press(quint32 keyCode, quint32 modifiers);
    bool release(quint32 keyCode, quint32 modifiers);
    // Hands an event (or none) to the handler as it stands; answers the handler's status.
    int deliver(const HotKeyEvent* event);

    QList<Registration> registered() const;
    bool handlerInstalled() const { return bool(handler_); }

private:
    bool play(quint32 keyCode, quint32 modifiers, quint32 kind);

    std::set<std::pair<quint32, quint32>> taken_;
    std::map<HotKeyRef, Registration> registered_;
    HotKeyRef next_ = 1;
    HotKeyHandler handler_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimHotKeys& simHotKeys();
